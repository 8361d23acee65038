import csv
rows = csv.reader(['a,b,c', '1,"x,y",3', '4;5;6', '7,8,9'])
print(next(rows), next(rows))
x = ext(1)
print(next(rows), rows.line_num, x)
print(list(rows), rows.line_num)
records = csv.DictReader(['name|age', 'ann|31', 'bob|42', 'cy|7'], delimiter='|')
print(next(records))
y = ext(2)
print(list(records), records.line_num, records.fieldnames, y)
x
