# A failing division on a line with non-ASCII text: the carets still sit under the expression.
prices = {"café": 3, "thé": 0}


def ratio(a, b):
    return prices[a] / prices[b]


print("thé/café:", ratio("thé", "café"))
print("café/thé:", ratio("café", "thé"))
