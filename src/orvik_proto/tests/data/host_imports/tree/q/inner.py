import plain
size = plain.size + 1
