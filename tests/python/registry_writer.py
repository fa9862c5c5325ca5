"""One writer of the registry test: WRITES times, writes a value of its own
through _zant, reads it back, and loads the video-processor device's stereo
configuration through _obx (which reads its file's name from the registry),
so the process holds two registry connections, one per module. The writers
take turns at the device, as programs sharing one must: two configuration
loads at once garble each other's bit stream.

Prints one JSON line: writes made, failed (a call that did not return 0),
lost (a value acknowledged as stored that did not read back), and the last
value stored. With --read, prints the writer's value as the registry holds it.

usage: registry_writer.py WRITER WRITES DEVICE-LOCK-FILE
       registry_writer.py --read WRITER
"""
import fcntl
import json
import sys

import _obx
import _zant

CHIPS = 4


def setting(writer):
    """This writer's own setting, as (write, read back) of one float: a
    chip's transparency offset, or the x of its antialiasing sample position."""
    chip = writer % CHIPS
    if writer // CHIPS == 0:
        return (lambda ctx, value: _zant.zantSetExtTransparencyOffset(ctx, chip, value),
                lambda ctx: _zant.zantGetExtTransparencyOffset(ctx, chip))
    return (lambda ctx, value: _zant.zantSetExtMSAASamplePos(ctx, chip, value, 0.0),
            lambda ctx: _zant.zantGetExtMSAASamplePos(ctx, chip)[:2])


def main():
    ctx = _zant.zantInit()
    if ctx is None:
        sys.exit("registry_writer: zantInit failed")
    if sys.argv[1] == "--read":
        print(json.dumps(setting(int(sys.argv[2]))[1](ctx)))
        return
    writer, writes = int(sys.argv[1]), int(sys.argv[2])
    write, read = setting(writer)
    device_lock = open(sys.argv[3], "a")
    failed = lost = 0
    last = None
    for n in range(1, writes + 1):
        value = float(writer * 100_000 + n)  # exact in single precision
        if write(ctx, value) != 0:
            failed += 1
        else:
            last = value
            if read(ctx) != (0, value):
                lost += 1
        fcntl.flock(device_lock, fcntl.LOCK_EX)
        if _obx.obxSetMode(_obx.OBX_MODE_STEREO) != _obx.OBX_ERROR_NO_ERROR:
            failed += 1
        fcntl.flock(device_lock, fcntl.LOCK_UN)
    _zant.zantTakedown(ctx)
    print(json.dumps({"writes": writes, "failed": failed, "lost": lost, "last": last}))


if __name__ == "__main__":
    main()
