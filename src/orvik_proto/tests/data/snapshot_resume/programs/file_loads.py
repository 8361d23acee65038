# Native functions given a file whose contents the host has not sent yet: json.load, csv.reader
# with a keyword, csv.DictReader and tomllib.load.
import csv
import json
import tomllib

with open("data.json") as f:
    print(json.load(f))
with open("rows.csv", newline="") as f:
    print(list(csv.reader(f, skipinitialspace=True)))
with open("rows.csv", newline="") as f:
    print([dict(row) for row in csv.DictReader(f)])
with open("conf.toml", "rb") as f:
    print(tomllib.load(f))
print(host_upper(f.name))
