def convert(text):
    try:
        return int(text)
    except ValueError:
        raise LookupError(f"no number in {text!r}") from None
convert("abc")
