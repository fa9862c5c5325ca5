#!/usr/bin/python3
"""Ansible module kt.board.board: sets what a wall needs on the machine's board."""
from __future__ import annotations

DOCUMENTATION = r"""
module: board
short_description: Configure the machine's graphics board for a wall
description:
  - Sets the board's genlock mode and method, swap interval, desktop mode,
    gamma and named driver settings through the Python package C(kt).
  - Reads each value first and changes only those that differ, so a second
    run reports no change. Supports check mode and C(--diff); returns the
    values C(before) and C(after).
  - A value the board refuses fails the host with the library's reason; the
    values set before it stay set and are in C(after).
  - A change of genlock mode runs the board's cleanup program on the desktop,
    as the library does; it is made last.
options:
  genlock_mode:
    description: The genlock mode.
    type: str
    choices: [master, slave, slave-external]
  genlock_method:
    description: The genlock method.
    type: int
    choices: [1, 2]
  swap_interval:
    description: The swap interval in frames.
    type: int
  desktop_mode:
    description: The desktop mode of O(desktop_output), such as C(1280x1024@60).
    type: str
  desktop_output:
    description: The desktop output whose mode is set.
    type: int
    default: 0
  gamma:
    description:
      - The gamma of O(gamma_output), from 0.0 to 4.0; one number for all
        three colours, or a list or dict of red, green and blue.
    type: raw
  gamma_output:
    description: The output whose gamma is set.
    type: str
    choices: [primary, secondary]
    default: primary
  settings:
    description:
      - Named driver settings and rendering options, by the name of the
        value in C(kt.Board) (C(max_anisotropy), C(per_pixel_fog),
        C(texture_preference), ...); modes by their label or number,
        switches as booleans.
    type: dict
requirements:
  - the Python package kt with its module _zant on the managed host
"""

EXAMPLES = r"""
- name: Make this machine a genlock slave of its wall
  kt.board.board:
    genlock_mode: slave
    genlock_method: 1
    desktop_mode: 1600x1200@60
    gamma: 2.2
    settings:
      max_anisotropy: 8
"""

RETURN = r"""
before:
  description: The values the module manages, as they were.
  returned: always
  type: dict
after:
  description: The values as the board holds them now (in check mode, as they would be).
  returned: always
  type: dict
"""

from ansible.module_utils.basic import AnsibleModule

from ansible_collections.kt.board.plugins.module_utils.kt_board import ChangeError, configure

ARGUMENTS = {
    "genlock_mode": {"type": "str", "choices": ["master", "slave", "slave-external"]},
    "genlock_method": {"type": "int", "choices": [1, 2]},
    "swap_interval": {"type": "int"},
    "desktop_mode": {"type": "str"},
    "desktop_output": {"type": "int", "default": 0},
    "gamma": {"type": "raw"},
    "gamma_output": {"type": "str", "choices": ["primary", "secondary"], "default": "primary"},
    "settings": {"type": "dict"},
}
WANTED = ("genlock_mode", "genlock_method", "swap_interval", "desktop_mode", "gamma", "settings")


def main() -> None:
    module = AnsibleModule(argument_spec=ARGUMENTS, supports_check_mode=True)
    try:
        import kt
    except ImportError as error:
        module.fail_json(msg=f"the Python package kt is missing on this host: {error}")
    params = module.params
    wanted = {key: params[key] for key in WANTED}
    try:
        with kt.open() as board:
            result = configure(board, wanted, module.check_mode,
                               desktop_output=params["desktop_output"],
                               gamma_output=params["gamma_output"])
    except ChangeError as error:
        done = getattr(error, "result", {"changed": False, "before": {}, "after": {}})
        module.fail_json(msg=str(error), **done)
    except kt.KtError as error:
        module.fail_json(msg=f"cannot open the board: {error}", changed=False,
                         before={}, after={})
    if module._diff:
        result["diff"] = {"before": result["before"], "after": result["after"]}
    module.exit_json(**result)


if __name__ == "__main__":
    main()
