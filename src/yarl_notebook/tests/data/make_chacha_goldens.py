#!/usr/bin/python3
"""Prints, as C++ initialisers for notebook_test.cpp, the ChaCha20 keystream words that the
python3-cryptography package (OpenSSL) gives: the RFC 8439 block test (key 00..1f, counter 1,
nonce 000000090000004a00000000) and the first 40 words of the stream under key 00..1f with the
counter and the nonce at zero (three blocks, so that the counter's carry into the next block is
crossed). Run with Debian's interpreter: /usr/bin/python3 make_chacha_goldens.py
"""
import struct

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms


def words(nonce16, count):
    encryptor = Cipher(algorithms.ChaCha20(bytes(range(32)), nonce16), mode=None).encryptor()
    return struct.unpack(f"<{count}I", encryptor.update(bytes(4 * count)))


def show(name, values):
    body = ", ".join(f"0x{w:08x}" for w in values)
    print(f"constexpr uint32_t {name}[] = {{{body}}};")


show("kRfcBlock", words(bytes.fromhex("01000000000000090000004a00000000"), 16))
show("kZeroStream", words(bytes(16), 40))
