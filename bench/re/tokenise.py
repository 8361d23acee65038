import re

# Tokenising source text with finditer: an alternation of named groups over 60,000 tokens.
source = "total = price * 1.25 + tax_rate / (count - 3)  # note\nif total >= limit: emit(total, 'x')\n" * 2000
token = re.compile(r"(?P<num>\d+(?:\.\d*)?)|(?P<name>[A-Za-z_]\w*)|(?P<str>'[^']*')|(?P<op>>=|[-+*/=()<>:,])"
                   r"|(?P<comment>#[^\n]*)|(?P<ws>\s+)")
tokens = list(token.finditer(source))
names = [m.group(0) for m in tokens if m.group("name")]
print(len(tokens), len(names), tokens[3].span())
