# Method calls on instances, and an uncaught exception raised three method calls deep: every
# method's frame shows in the traceback.
class Account:
    def __init__(self, owner):
        self.owner = owner
        self.balance = 0

    def deposit(self, amount):
        self.balance = self.balance + amount
        return self.balance

    def withdraw(self, amount):
        return self.check(amount)

    def check(self, amount):
        if amount > self.balance:
            return int(f"{self.owner} cannot withdraw {amount}")
        self.balance = self.balance - amount
        return self.balance


account = Account("ada")
for amount in (10, 20, 30):
    print(account.deposit(amount))
print(account.withdraw(15))
print(account.withdraw(100))
