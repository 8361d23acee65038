def total(xs):
    s = 0
    for x in xs:
        s = host_add(s, x)
    return s


print("start")
r = total([1, 2, 3])
print("total", r)
words = [host_upper(w) for w in ["ab", "cd"]]
print(words, host_pair(7, b=8), host_pair("x"))
d = {"k": 1, "j": [2, 3]}
print(host_lookup(d, "j"), host_lookup(d, "z"))
(r, words)
