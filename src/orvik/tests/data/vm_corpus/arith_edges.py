print(-7 // 2, -7 % 2, 7 // -2, 7 % -2)
print(7.5 % -2, -7.5 % 2, 7.5 // -2)
print(2 ** 63, -2 ** 63, 2 ** -1, (-2) ** 3)
print(1 / 4, 10 / 5, 3 * 1.5, 1 - 0.1)
print(5 & 3, 5 | 3, 5 ^ 3, ~5, 1 << 70, -8 >> 1)
print(True + True, 3 * True, -True)
x = 10
x += 5
x //= 4
print(x)
print(divmod(-7, 2))
print(1 % 0)
