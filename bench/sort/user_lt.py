# 30,000 instances ordered by their own __lt__, sorted three times.
class Version:
    def __init__(self, major, minor):
        self.major = major
        self.minor = minor

    def __lt__(self, other):
        if self.major != other.major:
            return self.major < other.major
        return self.minor < other.minor


data = [Version((i * 2654435761) % 97, i % 31) for i in range(30000)]
for _ in range(3):
    out = sorted(data)
print(out[0].major, out[-1].major)
