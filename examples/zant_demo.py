#!/usr/bin/env python3
"""Drives a board through the _zant module and prints what it finds and does.

On Linux the board is the simulated one. Unless KTSIM_HOME names a machine,
the demonstration makes a fresh machine in a temporary home, so it leaves no
trace; with KTSIM_HOME set it works on that machine (use the ktsim tool to
look at it afterwards).

Each section of the report is one function below, listed in SECTIONS; a
section whose library functions this build lacks says so and the report goes
on. Add a section by writing a function and naming it there.

usage: zant_demo.py [BUILD_DIR]   (BUILD_DIR holds _zant; default: build/)
"""
import os
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build"))

import _zant as zant  # noqa: E402

try:
    import _obx as obx  # the video-processor device's module
except ImportError:
    obx = None


class Missing(Exception):
    """A function of the section is not in this build."""


def call(name, *args):
    function = getattr(zant, name, None)
    if function is None:
        raise Missing(name)
    return function(*args)


def names(prefix, skip=()):
    """The module's constant names under `prefix`, by value."""
    table = {}
    for name, value in vars(zant).items():
        if name.startswith(prefix) and not any(name.startswith(s) for s in skip):
            table.setdefault(value, name[len(prefix):].lower().replace("_", " "))
    return table


RESULTS = {getattr(zant, name): name for name in (
    "ZANT_NO_ERROR", "ZANT_INVALID_PARAMETER", "ZANT_FUNCTION_NOT_SUPPORTED",
    "ZANT_DEVICE_NOT_FOUND")}


def model(device_id):
    """"Vantix 720q, 256 MB" from the constant ZANT_DEVID_KT720Q_256M."""
    name = names("ZANT_DEVID_").get(device_id)
    if name is None:
        return "other adapter"
    board, memory = name.split(" ")
    return f"Vantix {board[2:]}, {memory[:-1]} MB"


def outcome(code):
    return "ok" if code == 0 else RESULTS.get(code, f"result {code}")


def line(label, text):
    print(f"  {label:<28}{text}")


def answer(label, result, show=lambda *values: " ".join(str(v) for v in values)):
    """Prints a getter's answer, or why there is none."""
    code, *values = result if isinstance(result, tuple) else (result,)
    line(label, show(*values) if code == 0 else f"({outcome(code)})")


def board(ctx):
    code, device_id = call("zantGetDeviceId", ctx)
    line("model", f"{model(device_id)} (device id {device_id:#x})"
         if code == 0 else f"({outcome(code)})")
    answer("chips", call("zantGetNumChips", ctx))
    answer("driver version", call("zantGetDriverVersion", ctx),
           lambda *v: ".".join(map(str, v)))


def genlock(ctx):
    modes = names("ZANT_GENLOCK_", skip=["ZANT_GENLOCK_METHOD"])
    answer("genlock mode", call("zantGetGenlockMode", ctx), lambda m: modes.get(m, m))
    line("set master", outcome(call("zantSetGenlockMode", ctx, zant.ZANT_GENLOCK_MASTER)))
    answer("genlock mode now", call("zantGetGenlockMode", ctx), lambda m: modes.get(m, m))
    answer("genlock method", call("zantGetGenlockMethod", ctx))
    chanlock = names("ZANT_CHANLOCK_", skip=["ZANT_CHANLOCK_TEST"])
    answer("channel lock", call("zantGetChanlockMode", ctx), lambda m: chanlock.get(m, m))
    line("swap interval := 2", outcome(call("zantSetSwapInterval", ctx, 2)))
    answer("swap interval", call("zantGetSwapInterval", ctx))
    sync = names("ZANT_SYNC_")
    answer("sync signal", call("zantGetSyncMode", ctx), lambda m: sync.get(m, m))
    answer("vertical sync align", call("zantVerticalSyncAlign", ctx, None),
           lambda status: f"status {status}")


def options(ctx):
    line("max anisotropy := 8", outcome(call("zantSetMaxAnisotropy", ctx, 8)))
    answer("max anisotropy", call("zantGetMaxAnisotropy", ctx))
    aniso = names("ZANT_ANISO_TYPE_")
    answer("anisotropy type", call("zantGetAnisotropyType", ctx), lambda t: aniso.get(t, t))
    textures = names("ZANT_TEX_PREF_")
    answer("texture preference", call("zantGetTexturePreference", ctx),
           lambda t: textures.get(t, t))
    answer("external MSAA samples", call("zantGetExtMSAASamples", ctx))
    answer("stereo focal distance", call("zantGetStereoFocalDistance", ctx),
           lambda d: f"{d:g}")
    sensor = names("ZANT_SENSOR_MODE_")
    answer("sensor mode", call("zantGetSensorMode", ctx), lambda m: sensor.get(m, m))
    answer("chip 0 pre-matrix", call("zantGetPreMatrix", ctx, 0),
           lambda m: "identity" if m == [float(i % 5 == 0) for i in range(16)] else m)


def gamma(ctx):
    for output, label in ((zant.ZANT_VIDEOOUT_PRIMARY, "primary"),
                          (zant.ZANT_VIDEOOUT_SECONDARY, "secondary")):
        answer(f"{label} gamma (r g b)", call("zantGetGammaValues", ctx, output),
               lambda *rgb: " ".join(f"{v:.2f}" for v in rgb))
    line("primary gamma := 2.2", outcome(call("zantSetGammaValues", ctx, 0, 2.2, 2.2, 2.2)))
    answer("primary gamma (r g b)", call("zantGetGammaValues", ctx, 0),
           lambda *rgb: " ".join(f"{v:.2f}" for v in rgb))
    on_off = {0: "off", 1: "on"}
    answer("digital gamma", call("zantGetDigitalGammaEnable", ctx, 0), lambda e: on_off.get(e, e))
    answer("analog gamma", call("zantGetAnalogGammaEnable", ctx, 0), lambda e: on_off.get(e, e))


def describe(t):
    return (f"{t['hDisplay']}x{t['vDisplay']} @ {t['vRefresh']} Hz, "
            f"pixel clock {t['pixelClock'] / 1000:g} MHz, totals {t['hTotal']}x{t['vTotal']}")


def largest(modes):
    if not modes:
        return "none"
    mode = max(modes, key=lambda m: (m["width"] * m["height"], m["refresh"]))
    return f"{mode['width']}x{mode['height']} @ {mode['refresh']} Hz"


def timing(ctx):
    answer("current timing", call("zantGetCurrentVideoTiming", ctx), describe)
    answer("desktop mode", call("zantGetSystemCurrentVideoMode", ctx, 0),
           lambda w, h, r: f"{w}x{h} @ {r} Hz")
    answer("desktop modes offered", call("zantGetSystemVideoModeList", ctx, 0),
           lambda modes: f"{len(modes)}, largest " + largest(modes))
    custom = {"hTotal": 1688, "hDisplay": 1280, "hSyncStart": 1328, "hSyncWidth": 112,
              "hPolarity": 1, "vTotal": 1066, "vDisplay": 1024, "vSyncStart": 1025,
              "vSyncWidth": 3, "vPolarity": 1, "pixelClock": 108000, "vRefresh": 0}
    line("add a custom mode", outcome(call("zantSetCustomVideoModes", ctx, [custom])))
    answer("custom modes", call("zantGetCustomVideoModes", ctx),
           lambda modes: "; ".join(describe(m) for m in modes) or "none")


def temperatures(ctx):
    for sensor_set in (0, 1):
        answer(f"sensor set {sensor_set}", call("zantGetFanTempValues", ctx, sensor_set),
               lambda v: ", ".join(
                   f"{k} {v[k]} rpm" if k.endswith("FanSpeed") else f"{k} {v[k]:.1f} C"
                   for k in v))
    answer("LM80 register 0x20", call("zantGetLM80RegValue", ctx, zant.ZANT_LM80_MASTER, 0x20),
           lambda value: f"{value:#04x}")


def video_processor(ctx):
    """Finds the device, puts it into stereo mode for the board's current
    timing, and prints the shutter phase that gave."""
    if obx is None:
        raise Missing("_obx")
    code, present = obx.obxIsObxPresent()
    line("device", "present" if code == 0 and present else "not present")
    if code != 0 or not present:
        return
    code = obx.obxSetMode(obx.OBX_MODE_STEREO)
    line("stereo mode", "ok" if code == 0 else f"(obx result {code})")
    if code == 0:
        answer("shutter phase", obx.obxGetShutterPhase(), lambda phase: f"line {phase}")


SECTIONS = [("Board", board), ("Genlock and swap", genlock), ("Rendering options", options),
            ("Gamma", gamma), ("Video timing", timing), ("Temperatures", temperatures),
            ("Video processor", video_processor)]


def report(ctx):
    for title, section in SECTIONS:
        print(title)
        try:
            section(ctx)
        except Missing as missing:
            line("(not in this build)", f"{missing} and what follows")
        print()


def main():
    home = None
    if not os.environ.get("KTSIM_HOME"):
        home = tempfile.mkdtemp(prefix="zant-demo-")
        os.environ["KTSIM_HOME"] = home
    print(f"simulated machine: {os.environ['KTSIM_HOME']}{' (temporary)' if home else ''}\n")
    try:
        ctx = zant.zantInit()
        if ctx is None:
            print("no board or stock adapter found", file=sys.stderr)
            return 1
        try:
            report(ctx)
        finally:
            zant.zantTakedown(ctx)
    finally:
        if home:
            shutil.rmtree(home, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
