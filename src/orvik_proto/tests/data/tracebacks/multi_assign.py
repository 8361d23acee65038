a = b = undefined_value
