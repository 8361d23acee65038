import typing
A = typing.List[int]
B = typing.Dict[str, typing.List[int]]
C = list[int]
x = ext(1)
print(A, B, C)
print(A.__origin__, B.__args__, A == C)
x
