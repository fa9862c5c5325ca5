#!/usr/bin/python3
"""Ansible module kt.board.board_facts: the board's state as the fact kt_board."""
from __future__ import annotations

DOCUMENTATION = r"""
module: board_facts
short_description: Read the state of the machine's graphics board
description:
  - Reads the board through the Python package C(kt) into the fact C(kt_board):
    model, device id, chips, driver version, genlock mode, method, lock state,
    sync state (C(aligned), or why not: C(no master), C(more than one master),
    C(timing differs)) and swap interval, the current timing, the desktop mode and the gamma of
    both outputs. A value that cannot be read is null and its reason is in
    C(kt_board.errors); the module fails only when no board can be opened.
options:
  desktop_output:
    description: The desktop output whose mode is read.
    type: int
    default: 0
requirements:
  - the Python package kt with its module _zant on the managed host
"""

EXAMPLES = r"""
- name: Read the board
  kt.board.board_facts:

- name: Show the genlock mode
  ansible.builtin.debug:
    var: kt_board.genlock.mode
"""

RETURN = r"""
ansible_facts:
  description: The fact kt_board.
  returned: success
  type: dict
"""

from ansible.module_utils.basic import AnsibleModule

from ansible_collections.kt.board.plugins.module_utils.kt_board import facts


def main() -> None:
    module = AnsibleModule(argument_spec={"desktop_output": {"type": "int", "default": 0}},
                           supports_check_mode=True)
    try:
        import kt
    except ImportError as error:
        module.fail_json(msg=f"the Python package kt is missing on this host: {error}")
    try:
        with kt.open() as board:
            state = facts(board, module.params["desktop_output"])
    except kt.KtError as error:
        module.fail_json(msg=f"cannot read the board: {error}")
    module.exit_json(changed=False, ansible_facts={"kt_board": state})


if __name__ == "__main__":
    main()
