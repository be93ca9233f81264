#!/usr/bin/env python3
"""Writes the seeds of fuzz_platform_lan_frames: frames as the exchange sends them, in each of the
fuzzer's ways (first byte: bits 0-1 the way, bits 2-7 the chunk size)."""
import json
import os
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "fuzz_platform_lan_frames")


def frame(header, data=b""):
    body = json.dumps(header, separators=(",", ":")).encode()
    return struct.pack(">I", len(body)) + body + data


pairing = (frame({"kind": "hello", "manager": "DataReceiverManager1", "id": "a", "nonce": "A" * 43 + "=",
                  "profile": "Tesselyn1:Ann", "tcp": 2040})
           + frame({"kind": "proof", "proof": "B" * 43 + "="}))
transfer = (frame({"kind": "offer", "transfer": 1, "name": "orders.cds", "user": "Ann", "size": 10})
            + frame({"kind": "file", "transfer": 1, "size": 10}, b"0123456789")
            + frame({"kind": "accounts", "size": 5}, b"|##|\n")
            + frame({"kind": "done", "transfer": 1, "ok": True, "reason": ""}))
seeds = {
    "plain_pairing": bytes([0]) + pairing,
    "plain_transfer_in_pieces": bytes([3 << 2]) + transfer,
    "plain_header_over_cap": bytes([0]) + struct.pack(">I", 16 * 1024 + 1) + b"{}",
    "sealed_transfer": bytes([1 | (1 << 2)]) + transfer,
    "sealed_byte_records": bytes([1]) + frame({"kind": "done", "transfer": 2, "ok": False}),
    "unkeyed_records": bytes([2]) + struct.pack(">I", 40) + bytes(40) + struct.pack(">I", 16),
}
os.makedirs(HERE, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)
