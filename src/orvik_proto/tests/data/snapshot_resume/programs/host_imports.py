import helper
print("helper", host_upper(helper.NAME), host_echo(helper.double(4)))
from pkg import shapes
from pkg.shapes import area

print("area", host_add(area(2, 3), 0), shapes.unit())
import helper as again
print(again is helper, host_pair(helper.calls))
