#!/usr/bin/python3
"""Writes re_cases.txt, re_cross.txt and re_cross_walk.txt: each case is a Python expression over the re module and what CPython 3.11
gives for it (the repr of the value, or "ExceptionType: message"). Run with /usr/bin/python3 from
this folder. re.error is named PatternError, as the interpreter (and CPython 3.13 on) names it.

The cases are those where the interpreter follows CPython. Where it deliberately does not (the
walk's empty-match rule, template escapes, finditer's list, bytes, pos/endpos ...), the case lives
in re_divergences.txt with the interpreter's answer beside CPython's."""
import re

PRELUDE = '''import re
def info(m):
    if m is None:
        return None
    return (m.span(), m.group(), m.groups(), m.groupdict())
def show(f):
    try:
        r = f()
    except Exception as e:
        return type(e).__name__ + ": " + str(e)
    return repr(r)
def one(p, f, s):
    return (info(re.search(p, s, f)), info(re.match(p, s, f)), info(re.fullmatch(p, s, f)))
def walk(p, f, s):
    c = re.compile(p, f)
    return (c.findall(s), [m.span() for m in c.finditer(s)], c.split(s), c.sub(r'<\\g<0>>', s))
'''

BAD_PATTERNS = [
    "a**", "a{3,2}", "(?P<a>x)(?P<a>y)", "(?(1)a|b|c)", "[\\d-z]", "a\n\\", "(?<=a|bc)", "(?a)(?u)",
    "a{4294967295}", "*a", "^*", "\\b+", "a*??", "a{2}{3}", "a)", "(", "(a", "((a)", "\\", "a\\",
    "[", "[a", "[a-", "[]", "[z-a]", "[\\8]", "[\\400]", "\\400", "\\q", "\\x4", "\\U00110000",
    "\\N", "\\N{}", "\\N{NOPE}", "\\N{LATIN SMALL LETTER A", "(?i", "(?iq)", "(?i!)", "(?-)", "(?-q)",
    "(?-i)", "(?i-i:a)", "(?L)", "(?au)", "(?-a:x)", "a(?i)", "^(?i)", "(?:(?i))", "a|(?i)b",
    "(?(3)a)(x)", "(?(0)a)", "(a\\1)", "\\1", "(a)\\10", "(?<=(a)\\1)", "(?P<1>a)", "(?P<>a)",
    "(?P<a", "(?P=b)", "(?#note", "(?Q)", "(?", "(?<", "(?<x", "(?P", "(?Px)", "(?<=a*)",
    "(?<=a+)b", "(?(x)a)", "(?(1a)x)", "(?P<a-b>x)", "a\nb(", "(?x)a\n#c\n)", "\\ud800?x{",
    "[a-\\d]", "(?(99999999999999999999)a)", "(?(1073741823)a)", "[\\N{NOPE}]", "\\x", "[\\x4]",
    "(?P=a", "(?P<a>)(?P=a", "x{2,1}", "a{,2}{3}",
    "(?<\\d)", "(?\\d)", "(?<\\=a)", "(?<é)", "(?\\é)",
]

GOOD_PATTERNS_TO_COMPILE = [
    "", "a.b", "a b", "{", "a{", "a{x}", "a{1,x}", "a{}", "a{,3}", "a{,}", "(?=a)*", "a{4294967294}",
    "(?i)(?m)a", "(?(2)a|b)(x)(y)", "(a)(?<=\\1)", "(?<=ab|cd)", "\\141", "(?#note)a", "(?x) a b #c",
    "[]a]", "[a-]", "[-a]", "[\\ud800]", "(?P<x>a)(?P=x)", "(?P<x>a)(?(x)b|c)",
]

# (pattern, subject, flags) for search, match and fullmatch.
MATCHES = [
    ("a$", "a\n", 0), ("a$", "a\nb", 0), ("a$", "a\nb", re.M), ("^b", "a\nb", re.M), ("^b", "a\nb", 0),
    ("(?:(a)|b)+", "ab", 0), (r"\b\w+\b", "héllo wörld", 0), ("a|ab", "ab", 0), ("(?P<a>x)(?P=a)", "xx", 0),
    (r"(a)(?<=\1)", "a", 0), ("a", "éa", 0), ("", "abc", 0), ("", "", 0), ("a", "ba", 0), ("a", "aa", 0),
    (r"\w", "é", re.A), (r"\w+", "éa1_", 0), (r"\d+", "x٣٤5", 0), (r"\d+", "x٣٤5", re.A),
    (r"\s+", "a\x1c\x85\u2028 b", 0), (r"\s+", "a\x1c\x85 \tb", re.A), (r"\bé", " é", 0), (r"\bé", " é", re.A),
    ("a.c", "a\nc", 0), ("a.c", "a\nc", re.S), ("(?s)a.c", "a\nc", 0), ("(?s:a.)c", "a\nc", 0),
    ("ABC", "xabcx", re.I), ("(?i)straße", "STRASSE", 0), ("(?i)ſ", "S", 0), ("(?i)k", "\u212a", 0),
    ("(?i)[k]", "\u212a", 0), ("(?i)[a-z]+", "HeLLo", 0), ("[^a-z]+", "abcDEF", re.I), ("(?i)σ", "ς", 0),
    ("(?i)Σ+", "σςΣ", 0), ("(?i)é", "É", 0), ("(?i)é", "É", re.A), ("(?i)a", "A", re.A),
    ("(a*)*b", "aaab", 0), ("(a*)+b", "b", 0), ("(a|b)*?c", "abac", 0), ("a{2,3}", "aaaa", 0),
    ("a{2,3}?", "aaaa", 0), ("a*+a", "aaa", 0), ("(?>a*)a", "aaa", 0), ("(?>a|ab)c", "abc", 0),
    ("a++b", "aab", 0), ("(ab)+?c", "ababc", 0), ("(?=(a+))a*b\\1", "baaabac", 0), ("(?!a)\\w", "ab", 0),
    ("(?<=a)b", "ab", 0), ("(?<!a)b", "ab cb", 0), ("(?<=é)b", "éb", 0), ("(?<=\\d{3})x", "12x123x", 0),
    ("(a)?(?(1)b|c)", "c", 0), ("(a)?(?(1)b|c)", "ab", 0), ("(?P<q>')?x(?(q)')", "'x'", 0),
    ("(?P<first>\\w+) (?P<last>\\w+)", "Jane Doe", 0), ("(a)|(b)", "b", 0), ("(a)(b)?", "a", 0),
    ("\\Aa\\Z", "a", 0), ("a\\Z", "a\n", 0), ("\\x41\\u00e9\\U0001F600", "Aé😀", 0), ("[😀-😂]+", "x😁😂", 0),
    ("\\N{LATIN SMALL LETTER A}b", "ab", 0), ("\\0\\07", "\x00\x07", 0), ("[\\0-\\x1f]+", "ab\x01\x02", 0),
    ("\\.\\*", "a.*", 0), ("[.]", "a.", 0), ("[\\w.-]+@", "x.y-z@", 0), ("[^\\s\\S]|a", "a", 0),
    ("(?x) a b # comment", "ab", 0), ("a b #c", "ab", 64), ("(?x)a\\ b", "a b", 0), ("(?x)[ #]", " ", 0),
    ("(?i:a)b", "AB", 0), ("(?i:a)b", "Ab", 0), ("(?-i:a)b", "aB", re.I), ("a #c", "a", 64),
    ("(?<=a)", "ba", 0), ("x*", "", 0), ("\\B", "ab", 0), ("\\b", "", 0), ("$", "a\n", 0),
    ("(a+)+$", "aaaa", 0), ("((a)|b)+", "abab", 0), ("(a)+", "aaa", 0), ("(?:a|(b))+", "ba", 0),
    ("\\w+$", "foo\n", 0), ("^$", "", re.M), ("^", "\n", re.M), ("a[^b]c", "a\nc", 0), ("[\\b]", "\b", 0),
    ("(a{2})*", "aaaaa", 0), ("(a|ab)(c|bcd)(d*)", "abcd", 0), ("[a-c]+?d", "abcd", 0), ("(?:)", "x", 0),
    ("é+", "ééé", 0), ("[é-ë]+", "xéêë", 0), ("[^é]", "éa", 0), (".", "😀", 0), (".{2}", "é😀x", 0),
]

CALLS = [
    "re.findall('a(b)?', 'aab')", "re.findall('(a)(b)', 'abab')", "re.findall('a', 'aaa')",
    "re.findall('(a)|(b)', 'ab')", "re.findall('\\\\d+', 'a1b22c333')", "re.findall('é.', 'éaébéc')",
    "re.split(',', 'a,b,,c')", "re.split(',', 'a,b,,c', 1)", "re.split(',', 'a,b,,c', maxsplit=-1)",
    "re.split('(,)', 'a,b')", "re.split('(x)|,', 'a,b')", "re.split('x', '')", "re.split(',', 'a,b', True)",
    "re.split(',', 'a,b', 1.5)", "re.split('(a)(b)?', 'xay')", "re.split('é', 'aébéc')",
    "re.sub('(a)(b)', r'\\2\\1', 'ab')", "re.sub('(a)(b)', r'\\g<0>$', 'ab')", "re.sub('(a)', r'\\1x', 'a')",
    "re.sub('(a)', r'\\g<1>x', 'a')", "re.sub('a', r'\\101', 'a')", "re.sub('a', r'\\777', 'a')",
    "re.sub('a', 'b', 'aaa', 1)", "re.sub('a', 'b', 'aaa', count=2)", "re.sub('a', 'b', 'aaa', 0)",
    "re.sub('(?P<n>a)', r'[\\g<n>]', 'xax')", "re.sub('a', '$', 'a')", "re.sub('a', '$$x', 'a')",
    "re.sub('(a)', r'\\\\1', 'a')", "re.sub('(a)', r'\\g<1>\\g<1>', 'a')", "re.sub('(a)(b)?', r'[\\2]', 'a')",
    "re.sub('(a)', r'\\12', 'a')", "re.sub('é', 'e', 'éaé')", "re.sub('a', 'b', 'xyz')",
    "re.sub('(a)', r'\\01\\1', 'a')", "re.sub('a', r'\\g<0', 'a')",
    "re.escape('a.b*c / _ é')", "re.escape(' ')", "re.escape('/')", "re.escape('_')", "re.escape('\\t\\n#$&~')",
    "re.escape('!\"%\\',:;<=>@`')", "re.escape(b'a')", "re.escape(1)",
    "re.search('a', 'a', 2 ** 16)", "re.search('a', 'a', -1)", "re.search('a', 'a', 1.0)",
    "re.search(b'a', 'a')", "re.search('a', b'a')", "re.search('a', 1)", "re.search('(', 1)",
    "re.compile(re.compile('a'), 2)", "re.search('A', 'a', True)", "info(re.search('A', 'a', re.I | re.M))",
    "re.I | re.M", "re.compile('a', re.I | re.A)", "re.compile('a', 64)", "re.compile('a', 32)",
    "re.compile('a', 1024)", "re.compile('a')", "re.compile('a', re.I | re.M | re.S)", "re.compile('a', re.A)",
    "re.compile(\"it's\")", "re.search('a', 'a')", "re.search('é', 'xé')", "re.match('(a)|b', 'b').group(1)",
    "re.match('(a)|b', 'b').span(1)", "re.match('(a)|b', 'b').start(1)", "re.match('(a)|b', 'b').groups()",
    "re.search('(?P<x>a)|b', 'b').groupdict('d')", "re.search('(?P<x>a)|b', 'b').groupdict()",
    "re.search('(?P<x>a)|b', 'b').groupdict(default=0)", "re.match('(a)', 'a').group(2)",
    "re.match('(a)', 'a').group(0, 1)", "re.match('(a)', 'a').group()", "re.match('(a)', 'a').group(True)",
    "re.match('(a)', 'a').group(-1)", "re.match('(?P<w>a)', 'a').group('w')", "re.match('(?P<w>a)', 'a').group('v')",
    "re.match('(?P<w>a)', 'a')['w']", "re.match('(a)', 'a')[0]", "re.match('(a)', 'a')[True]", "re.match('(a)', 'a')[2]",
    "re.match('(a)', 'a')[1.0]", "re.match('(a)', 'a')[None]", "re.search('b', 'éb').span()",
    "re.search('b', 'éb').start()", "re.search('b', 'éb').end()", "re.search('(b)', 'éb').span(1)",
    "re.match('(a)', 'a').start(2)", "re.match('a', 'a').groups(1)", "re.match('a', 'a').group(x=1)",
    "re.match('a', 'a').string", "re.compile('a').pattern", "re.compile('a').flags", "re.compile('(?i)a').flags",
    "re.compile('a', re.I).flags", "re.compile('a').groups", "re.compile('a').subn", "re.compile('a').match('a', 1)",
    "re.compile('a').search(string='a')", "re.compile('a').search(b'a')", "re.compile('a b #c', 64).match('a')",
    "re.compile('a b #c', 64).fullmatch('a')", "re.compile('a').fullmatch('aa')", "re.compile('').fullmatch('')",
    "re.compile('').fullmatch('a')", "re.compile('a').split('bab')", "re.compile('a').split(string='bab', maxsplit=1)",
    "re.compile('a').sub('x', 'bab')", "re.compile('a').sub(repl='x', string='aa', count=1)",
    "re.compile('a') == re.compile('a')", "re.compile('a') == re.compile('a', re.I)", "re.compile('a') == 'a'",
    "re.compile(re.compile('a')).pattern", "re.compile('a').findall('aba')", "re.search('(', 'a')",
    "re.match('a', 'a', flags=re.I)", "re.sub('a', 'b')", "re.search('a')", "re.compile()",
    "re.search(pattern='a', string='ba')", "re.split(',', 'a,b', maxsplit=2 ** 64)", "re.sub('a', 'b', 'a', 2 ** 64)",
    "re.search('a', 'a', 2 ** 70)", "re.compile('a', 2 ** 70)", "re.error is re.PatternError",
    "(re.NOFLAG, re.I, re.IGNORECASE, re.M, re.MULTILINE, re.S, re.DOTALL, re.A, re.ASCII)",
    "re.match('(?:(a)|b)+', 'ab').groups()", "re.match('(a)(?:(b)|c)+', 'abc').groups()",
    "re.match('\\\\w+', 'naïve café').group()", "re.findall('\\\\b\\\\w', 'a bé c')",
    "re.search('x', 'y') is None", "re.match('a', 'ba')", "re.fullmatch('a|ab', 'ab')",
    "re.findall('[A-Z][a-z]*', 'Hello World Foo')", "re.findall('(?i)hello', 'HELLO hello HeLLo')",
    "re.sub('(\\\\w+)@(\\\\w+)', r'\\2 at \\1', 'joe@home bob@work')",
    "re.split('\\\\s+', '  a b  c ')", "re.findall('(\\\\d+)-(\\\\d+)', '1-2 33-44')",
    "re.sub('a', 'b', 'a', -1)", "re.sub('a', r'\\777', 'a', -1)", "re.sub('a', 1, 'a')", "re.sub('a', b'x', 'a')",
    "re.sub('a', lambda m: 'x', 'a')", "re.sub('a', 'x', 1)", "re.sub('a', 'x', 1, -1)",
    "re.compile('a').sub(b'x', 'a')", "re.compile('a').sub('x', 'aaa', -1)",
    # Match methods as a loop calls them (with their arguments on the stack) and in the shapes that
    # take the general road; matches past the first stretch of a long finditer, over ASCII and
    # non-ASCII subjects; a match kept after its list is gone.
    "[m.group('w') for m in re.finditer('(?P<n>\\d+)|(?P<w>[a-z]+)|(?P<s>\\s+)', 'ab 12 cd')]",
    "[(m.start(), m.end(1), m.span(2)) for m in re.finditer('(a)|(b)', 'ab')]",
    "re.search('(a)(b)?', 'ac').group(1, 2)", "re.search('(a)(b)?', 'ac').group(2, 'x')",
    "re.search('(a)(b)?', 'ac').group(1, 1, 0)", "re.search('(a)', 'a').group(1.5)",
    "re.search('(a)', 'a').span(True)", "re.search('(a)', 'a').end(2)", "re.search('(a)', 'a').start(-1)",
    "re.search('(a)', 'a').end(None)",
    "[m.span() for m in re.finditer('a', 'éa' * 5000)][4094:4098]",
    "[m.span() for m in re.finditer('a', 'ba' * 9000)][8190:8194]",
    "list(re.finditer('(é)|a', 'éa' * 3000))[4097].span(1)", "list(re.finditer('(é)|a', 'éa' * 3000))[4097].group(0, 1)",
    "repr(list(re.finditer('a', 'éa' * 5000))[4100])", "len(list(re.finditer('a', 'ab' * 4096)))",
    "(lambda m: (repr(m), m.span(), repr(m)))(re.search('b+', 'éébb'))", "re.search('(b)', 'ébéb').span(1)",
    "(lambda ms: (ms[5000].span(), ms[5000].group()))(list(re.finditer('a', 'a' * 6000)))",
]

# Patterns x subjects: every pattern (with its flags) against every subject, once for the single
# matches and once for the walk (findall, finditer's spans, split, sub).
CROSS_PATTERNS = [
    ("a", 0), ("ab", 0), ("a|b", 0), ("a|ab|abc", 0), (".", 0), (".", re.S), ("a.b", 0), ("^a", 0),
    ("^a", re.M), ("a$", 0), ("a$", re.M), ("$", 0), ("^", re.M), (r"\Aa", 0), (r"a\Z", 0), (r"\d", 0),
    (r"\d+", re.A), (r"\D+", 0), (r"\w+", 0), (r"\w+", re.A), (r"\W", 0), (r"\s+", 0), (r"\s", re.A),
    (r"\S+", 0), (r"\b", 0), (r"\b\w", 0), (r"\B.", 0), (r"\w\b", re.A), ("[abc]", 0), ("[^abc]", 0),
    ("[a-z]+", 0), ("[a-z]+", re.I), ("[^a-z]+", re.I), (r"[\d\s]+", 0), (r"[^\W\d]+", 0), ("[-a]", 0),
    ("[]a]", 0), (r"[\]\\-]", 0), ("a*", 0), ("a+", 0), ("a?", 0), ("a{2}", 0), ("a{1,2}", 0), ("a{2,}", 0),
    ("a{,2}", 0), ("a*?", 0), ("a+?", 0), ("a??b", 0), ("a{1,2}?", 0), ("a*+", 0), ("a++a", 0),
    ("(?>a+)b", 0), ("a?+b", 0), ("(a)", 0), ("(a)(b)?", 0), ("(a|b)+", 0), ("(?:ab)+", 0),
    ("(?P<x>a)(?P<y>b)?", 0), (r"(a)\1", 0), ("(?P<x>.)(?P=x)", 0), ("(a)?b(?(1)c|d)", 0), ("((a)|(b))*", 0),
    ("(a*)(b*)", 0), ("a(?=b)", 0), ("a(?!b)", 0), ("(?<=a)b", 0), ("(?<!a)b", 0), (r"(?<=\w)\b", 0),
    (r"(?<=(.))\1", 0), ("(?i)ab", 0), ("AB", re.I), ("(?i:a)b", 0), (r"(?m)^\w+$", 0), ("(?s).+", 0),
    ("(?x) a  b # c", 0), ("a b", re.X), (r"(?a)\w+", 0), (r"(?a:\w)\w", 0), ("é", 0), ("[é-ö]+", 0),
    ("(?i)É", 0), ("(?i)Σ", 0), ("😀|y", 0), (r"\x61\u0062", 0), (r"\N{DIGIT ONE}", 0), (r"\141", 0), (r"\.", 0),
    (r"\t|\n", 0), (r"(\d+)-(\d+)", 0), (r"(\w+)@(\w+)\.com", 0), (r"\s*,\s*", 0), ("[;,]+", 0), ("x*", 0),
    ("", 0), ("(?:)", 0), (r"\b|x", 0), ("|a", 0), (r"(?:a|b)*?b", 0), (r"(?i)[^\W_]+", 0),
    # Alternations whose sides start with different bytes, one that can be empty, assertions and
    # look-around in front, several bytes or case variants to a character.
    ("ab|cd|ef", 0), (r"(?P<n>\d+)|(?P<w>[a-z]+)|(?P<s>\s+)", 0), ("a|", 0), ("(a|b)c|bd", 0), ("é|e", 0),
    ("😀|é|a", 0), ("(?i)a|b", 0), ("(?i)k|x", 0), ("(?i)s|q", 0), ("(?<=a)b|c", 0), (r"\b(?:a|b)\b", 0),
    ("a(?:b|$)", 0), ("(?:a|b)*c", 0), ("(?:x|a+)b", 0), ("[^a]|a", 0), (r"(?:\d|\s)+", 0),
    ("(?:a|ab)(?:c|bcd)", 0), ("(?=a)a|b", 0), ("(?!a).|a", 0), (r"(a)|b\1", 0), ("(?:a|b|)c", 0),
    # Single-character repeats giving back to a literal after a group's end, up to a newline.
    (".*a", 0), (".+?a", 0), ("(.*)b", 0), (".{2,}b", 0), ("(.*) b", 0), ("(a.*)(b)", 0), (".*$", re.M),
    (r"(\w+) (\w+)", 0), (".{1,}", 0), ("(.*)é", 0), ("(.+)ab", 0), (r"([\w-]+)\]", 0), ("(.*)(?:c|b)", 0),
    # Class repeats with counts over mixed ASCII and non-ASCII runs: the minimum's place, the
    # upper bound, lazy forms and give-back.
    (r"\w{2,4}", 0), (r"\w{3}", 0), (r"[\wé]{2,}?a", 0), (r"\S{3,}", 0), (r"(\w{1,3})(\w*)", 0),
    (r"\w{4,}?", 0), (r"\w{2,}\b", 0), (r"[^ ]{2,5}(\w)", 0), (r"\w{2}é", 0), (r"(?i)[a-zé]{3,}", 0),
]
CROSS_SUBJECTS = ["", "a", "ab", "aab", "abab", "ba", "AbC aB", "a1 b22_c3", "foo\nbar\n", "héllo wörld",
                  "x😀y", " a , b;;c ", "1-2 33-44", "joe@home.com", "\tσς\nΣ", "aaaa",
                  "déjà vu: naïve café, ça va 😀 très bien, aaab ab", "ſK\u212ak sS", "cd ab\nef a b [x-y] c"]


def walked(p, f, s):
    """The interpreter's walk, transcribed over CPython's own searches: after an empty match the
    next search starts one character on, and an empty match right after the previous match is
    dropped."""
    c = re.compile(p, f)
    found, pos, last = [], 0, None
    while pos <= len(s):
        m = c.search(s, pos)
        if not m:
            break
        a, b = m.span()
        if a == b:
            pos = b + 1
            if last == a:
                continue
        else:
            pos = b
        last = b
        found.append(m)
    n = c.groups
    findall = [m.group(0) if n == 0 else (m.group(1) or '') if n == 1 else tuple(g or '' for g in m.groups())
               for m in found]
    pieces, out, start = [], '', 0
    for m in found:
        pieces.append(s[start:m.start()])
        pieces.extend(m.groups())
        out += s[start:m.start()] + m.expand(r'<\g<0>>')
        start = m.end()
    pieces.append(s[start:])
    out += s[start:]
    return repr((findall, [m.span() for m in found], pieces, out))


def cross_cases():
    agree, differ = [], []
    for p, f in CROSS_PATTERNS:
        for s in CROSS_SUBJECTS:
            agree.append(f"one({p!r}, {int(f)}, {s!r})")
            expr = f"walk({p!r}, {int(f)}, {s!r})"
            ours = walked(p, f, s)
            if ours == run(expr):
                agree.append(expr)
            else:
                differ.append((expr, ours))
    return agree, differ


def divergences():
    with open("re_divergences.txt", encoding="utf-8") as f:
        return [line.split("\t")[0] for line in f if line.strip() and not line.startswith("#")]


def run(expr):
    env = {}
    exec(PRELUDE, env)
    try:
        r = eval(expr, env)
    except Exception as e:
        name = type(e).__name__
        if name == 'error':
            name = 'PatternError'
        return name + ": " + str(e)
    if type(r).__name__ == 'callable_iterator':
        r = list(r)
    return repr(r)


def main():
    cases = []
    for p in BAD_PATTERNS + GOOD_PATTERNS_TO_COMPILE:
        cases.append(f"re.compile({p!r}).pattern")
    for p, s, f in MATCHES:
        for op in ("search", "match", "fullmatch"):
            cases.append(f"info(re.{op}({p!r}, {s!r}, {int(f)}))")
    divergent = set(divergences())
    cases += [c for c in CALLS if c not in divergent]
    with open("re_cases.txt", "w", encoding="utf-8") as out:
        out.write("# expression<TAB>CPython 3.11's result; written by gen_re_goldens.py\n")
        for c in cases:
            assert "\t" not in c and "\n" not in c, c
            out.write(f"{c}\t{run(c)}\n")
    agree, differ = cross_cases()
    with open("re_cross.txt", "w", encoding="utf-8") as out:
        out.write("# expression<TAB>CPython 3.11's result; written by gen_re_goldens.py\n")
        for c in agree:
            out.write(f"{c}\t{run(c)}\n")
    with open("re_cross_walk.txt", "w", encoding="utf-8") as out:
        out.write("# The walks where the empty-match rule makes the interpreter differ from CPython 3.11:\n"
                  "# expression<TAB>the interpreter's result (the rule over CPython's searches)<TAB>CPython's\n")
        for c, ours in differ:
            out.write(f"{c}\t{ours}\t{run(c)}\n")
    with open("re_divergence_cpython.txt", "w", encoding="utf-8") as out:
        out.write("# expression<TAB>CPython 3.11's result, for the cases of re_divergences.txt\n")
        for c in divergences():
            out.write(f"{c}\t{re.sub(' at 0x[0-9a-f]+', ' at 0x...', run(c))}\n")


if __name__ == "__main__":
    main()
