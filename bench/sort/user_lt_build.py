# The first part of user_lt.py alone: 30,000 Version(major, minor) instances built, no sort.
class Version:
    def __init__(self, major, minor):
        self.major = major
        self.minor = minor

    def __lt__(self, other):
        if self.major != other.major:
            return self.major < other.major
        return self.minor < other.minor


data = [Version((i * 2654435761) % 97, i % 31) for i in range(30000)]
print(len(data))
