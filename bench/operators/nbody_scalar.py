# The n-body float kernel in scalar form (every body's position, velocity and mass a variable of
# its own): the sun and two planets advanced by the symplectic Euler step, with the energy at the
# end.
dt = 0.01
x0 = 0.0; y0 = 0.0; z0 = 0.0; vx0 = 0.0; vy0 = 0.0; vz0 = 0.0; m0 = 39.47841760435743
x1 = 4.84143144246472090; y1 = -1.16032004402742839; z1 = -0.103622044471123109
vx1 = 0.606326392995832; vy1 = 2.81198684491626; vz1 = -0.02521836165988763; m1 = 0.03769367487038949
x2 = 8.34336671824457987; y2 = 4.12479856412430479; z2 = -0.403523417114321381
vx2 = -1.0107743461787924; vy2 = 1.8256623712304119; vz2 = 0.008415761376584154; m2 = 0.011286326131968767
step = 0
while step < 100000:
    dx = x0 - x1; dy = y0 - y1; dz = z0 - z1
    d2 = dx * dx + dy * dy + dz * dz
    mag = dt / (d2 * d2 ** 0.5)
    vx0 -= dx * m1 * mag; vy0 -= dy * m1 * mag; vz0 -= dz * m1 * mag
    vx1 += dx * m0 * mag; vy1 += dy * m0 * mag; vz1 += dz * m0 * mag
    dx = x0 - x2; dy = y0 - y2; dz = z0 - z2
    d2 = dx * dx + dy * dy + dz * dz
    mag = dt / (d2 * d2 ** 0.5)
    vx0 -= dx * m2 * mag; vy0 -= dy * m2 * mag; vz0 -= dz * m2 * mag
    vx2 += dx * m0 * mag; vy2 += dy * m0 * mag; vz2 += dz * m0 * mag
    dx = x1 - x2; dy = y1 - y2; dz = z1 - z2
    d2 = dx * dx + dy * dy + dz * dz
    mag = dt / (d2 * d2 ** 0.5)
    vx1 -= dx * m2 * mag; vy1 -= dy * m2 * mag; vz1 -= dz * m2 * mag
    vx2 += dx * m1 * mag; vy2 += dy * m1 * mag; vz2 += dz * m1 * mag
    x0 += dt * vx0; y0 += dt * vy0; z0 += dt * vz0
    x1 += dt * vx1; y1 += dt * vy1; z1 += dt * vz1
    x2 += dt * vx2; y2 += dt * vy2; z2 += dt * vz2
    step += 1
e = 0.5 * m0 * (vx0 * vx0 + vy0 * vy0 + vz0 * vz0) + 0.5 * m1 * (vx1 * vx1 + vy1 * vy1 + vz1 * vz1)
e += 0.5 * m2 * (vx2 * vx2 + vy2 * vy2 + vz2 * vz2)
dx = x0 - x1; dy = y0 - y1; dz = z0 - z1
e -= m0 * m1 / (dx * dx + dy * dy + dz * dz) ** 0.5
dx = x0 - x2; dy = y0 - y2; dz = z0 - z2
e -= m0 * m2 / (dx * dx + dy * dy + dz * dz) ** 0.5
dx = x1 - x2; dy = y1 - y2; dz = z1 - z2
e -= m1 * m2 / (dx * dx + dy * dy + dz * dz) ** 0.5
r = e
