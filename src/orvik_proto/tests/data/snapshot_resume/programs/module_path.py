from pathlib import Path
p = Path('/data/reports') / 'q1.txt'
q = Path('a/b/../c.tar.gz')
x = ext(1)
print(p, p.name, p.suffix, p.parent, p.with_suffix('.csv'))
print(q, q.suffixes, q.stem, q.parts)
x
