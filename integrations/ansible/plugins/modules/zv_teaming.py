#!/usr/bin/python
# Makes a host's NIC teams what a teaming document says, by running `zvteam --json apply` on it.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: zv_teaming
short_description: Make a host's NIC teams what a teaming document says
version_added: "1.0.0"
description:
  - Runs C(zvteam --json apply) on the managed host with a teaming document, the document that
    C(zvteam export) writes (version 1, described below and in C(man 5 mivora-team.json) on the
    host), given as a file on the host or in the task, as JSON or YAML.
  - zvteam checks the whole document against the host first (names, types and the converged
    adapter and partition rules, ranges, one team per adapter, 16 members, 64 VLANs) and changes
    nothing when any rule is broken.
  - The change is all or nothing. A step that fails rolls the host back to where it started, and
    the task fails with the teaming library's code and message.
  - Applying the same document again changes nothing, and the task reports C(changed=false).
  - "The document is a mapping: C(version) (1, required) and C(teams), a list of at most 16 teams.
    A team has C(name) (1 to 259 letters, digits, spaces, C(-) and C(_); unique; not for a Vlan
    team, which is named after its adapter), C(type) (C(failsafe), C(static) for 802.3ad,
    C(dynamic) for 802.3ad with LACP, C(slb) for Switch Independent Load Balancing, or C(vlan) for
    the VLANs of an adapter in no team), C(members) (1 to 16 adapters, at least one of the maker's),
    and as its type allows C(preferredPrimary) (a member, or null), C(failback) (C(none),
    C(primary), C(auto); Failsafe), C(failbackDelay) (seconds, 0 to 299; Failsafe),
    C(distribution) (C(none), C(auto), C(mac); 802.3ad and slb), C(lacpMode) (C(active),
    C(passive); dynamic), C(staticMac) (xx-xx-xx-xx-xx-xx, or null), C(vlans) (at most 64 of
    C(name), C(id) 1 to 4094 tagged or 0 untagged, C(tagged)) and C(properties) (keyword to value,
    a number in range or the value's text, as C(zvteam properties) lists them)."
  - A field left out is its default, not what the host has; a field the type does not take, an
    unknown field and a key given twice are refused. An adapter is its name as C(zvteam list) on
    the host shows it, or a mapping of C(name), C(hardwareId) and C(location), which
    C(zvteam export) writes so that one document fits every host of a server class.
  - zvteam runs on the machine I(machine) names, else the one C($ZV_MACHINE) in the task's
    environment names, else the installed package's default, C(machine = kernel) in
    C(/etc/mivora-team/mivora-team.conf) (the host's own adapters, bonds and VLAN links).
options:
  src:
    description:
      - Path of the document on the managed host.
      - Exactly one of I(src) and I(config) is given.
    type: path
  config:
    description:
      - The document itself, as a mapping or as JSON or YAML text.
      - Exactly one of I(src) and I(config) is given.
    type: raw
  prune:
    description:
      - Delete the teams the document does not name (C(zvteam apply --prune)).
      - Without it they stay as they are, and a document that needs one of their adapters is refused.
    type: bool
    default: false
  zvteam:
    description:
      - Path of the zvteam program on the managed host.
      - When not given, C(zvteam) is looked for on the PATH.
    type: path
  machine:
    description:
      - The machine zvteam runs on (C(zvteam --machine)), C(kernel) for the host's own adapters or
        C(sim) for the simulated machine.
      - When not given, zvteam's default (see above).
    type: str
    choices: [kernel, sim]
  state_dir:
    description:
      - The machine's state directory (C(zvteam --state)).
      - When not given, zvteam takes C($ZV_STATE_DIR) from the task's environment, else its default.
    type: path
  confirm_timeout:
    description:
      - Apply with C(zvteam apply --confirm-timeout), and keep the change only when the task's own
        connection to the host still works afterwards.
      - The change is made and left pending. The task then reaches the host again over a new
        connection and runs C(zvteam confirm) there. When that connection cannot be made in time
        (the change cut the link the task came through), no confirm arrives, and a process of
        zvteam's own on the host undoes the change when the seconds run out.
      - Give enough seconds for a new connection (and its authentication) to be made.
    type: int
  confirm:
    description:
      - Keep a pending change (C(zvteam confirm)) instead of applying a document. The task's own
        confirmation step uses it; I(src) and I(config) are not given with it.
    type: bool
    default: false
attributes:
  check_mode:
    support: full
    description: Runs C(zvteam apply --check), which prints the plan and changes nothing.
  diff_mode:
    support: full
    description: The diff is the plan, one step a line.
notes:
  - Teams are matched by name; a Vlan team (the VLANs of an adapter in no team) by its adapter. A
    team the document does not name, with exactly the members of a document team that is not there,
    is renamed.
  - Adapters are found by name, else by hardware id and location, so that one document fits every
    host of a server class.
author:
  - Mivora Team Management developers
"""

EXAMPLES = r"""
- name: Teams of the web servers, from a file on the host
  mivora.team.zv_teaming:
    src: /etc/mivora/teams.json

- name: Teams written in the play, deleting any other
  mivora.team.zv_teaming:
    prune: true
    config:
      version: 1
      teams:
        - name: Uplink
          type: failsafe
          members:
            - "Trevik Gigabit Server Adapter #1"
            - "Trevik Gigabit Server Adapter #2"
          preferredPrimary: "Trevik Gigabit Server Adapter #1"
          failbackDelay: 30
          vlans:
            - {name: Native, id: 0, tagged: false}
            - {name: Sales, id: 10, tagged: true}
          properties:
            "*JumboPacket": 9014

- name: What would change, without changing it
  mivora.team.zv_teaming:
    src: /etc/mivora/teams.json
  check_mode: true
  diff: true

- name: The same teams written as YAML on the host, on the kernel machine whatever the default
  mivora.team.zv_teaming:
    src: /etc/mivora/teams.yaml
    machine: kernel

- name: Try a document on the simulated machine, in a state directory of its own
  mivora.team.zv_teaming:
    src: /etc/mivora/teams.json
    zvteam: /opt/mivora/bin/zvteam
    machine: sim
    state_dir: /srv/zvteam-trial
"""

RETURN = r"""
changed:
  description: Whether the host's teams were changed (in check mode, whether they would be).
  returned: always
  type: bool
plan:
  description:
    - The steps of the plan, in the order they run.
    - Each has C(action) (delete-team, remove-member, modify-team, create-team, add-member,
      remove-vlan, modify-vlan, add-vlan, set-properties), C(team), C(text) and what the action
      needs (C(adapter), C(vlan), C(changes), C(type), C(members)).
  returned: always
  type: list
  elements: dict
  sample:
    - action: modify-vlan
      team: Uplink
      vlan: Sales
      changes: {id: {from: 10, to: 11}}
      text: 'modify VLAN "Sales" of team "Uplink": id 10 -> 11'
machine:
  description: The machine zvteam ran on, C(kernel) or C(sim).
  returned: when zvteam answered
  type: str
  sample: kernel
code:
  description: The teaming library's result code (50000 on success, 50044 when a reboot is required).
  returned: when zvteam answered
  type: int
  sample: 50000
message:
  description: The library's message of I(code).
  returned: when zvteam answered
  type: str
  sample: Success
reboot_required:
  description: The change is made, and the host must be restarted to complete it.
  returned: success
  type: bool
problems:
  description: Why the document was refused; nothing was changed. Each has C(where), C(code), C(message) and C(text).
  returned: when the document was refused
  type: list
  elements: dict
pending:
  description: With I(confirm_timeout), the change while it waited for its confirmation (C(deadline), C(seconds)).
  returned: when a change was left pending
  type: dict
confirmed:
  description: With I(confirm_timeout), whether the change was confirmed and kept.
  returned: when a change was left pending
  type: bool
rolled_back:
  description: A step failed and the host was rolled back to where it started.
  returned: when a step failed
  type: bool
failed_step:
  description: The number (from 1) of the step that failed.
  returned: when a step failed
  type: int
"""

import json

from ansible.module_utils.basic import AnsibleModule
from ansible.module_utils.common.text.converters import to_text


def document_text(config):
    if isinstance(config, (dict, list)):
        return json.dumps(config)
    return to_text(config)


def read_answer(module, command, rc, out, err):
    try:
        answer = json.loads(out)
    except ValueError:
        module.fail_json(msg="zvteam did not answer: %s" % (err.strip() or out.strip()), rc=rc, cmd=command,
                         stderr=err)
    # The machine could not be used: zvteam says why, and there is no library code.
    if "error" in answer and "code" not in answer:
        module.fail_json(msg="zvteam: %s" % answer["error"], rc=rc, cmd=command, stderr=err, changed=False)
    return answer


def confirm(module, command):
    rc, out, err = module.run_command(command)
    answer = read_answer(module, command, rc, out, err)
    result = dict(changed=bool(answer.get("confirmed")), confirmed=bool(answer.get("confirmed")),
                  code=answer.get("code"), message=answer.get("message"))
    if rc == 0:
        module.exit_json(**result)
    msg = "error %s: %s" % (result["code"], result["message"])
    if answer.get("detail"):
        msg += " (%s)" % answer["detail"]
    module.fail_json(msg=msg, rc=rc, stderr=err, **result)


def main():
    module = AnsibleModule(
        argument_spec=dict(
            src=dict(type="path"),
            config=dict(type="raw"),
            prune=dict(type="bool", default=False),
            zvteam=dict(type="path"),
            machine=dict(type="str", choices=["kernel", "sim"]),
            state_dir=dict(type="path"),
            confirm_timeout=dict(type="int"),
            confirm=dict(type="bool", default=False),
        ),
        mutually_exclusive=[("src", "config"), ("confirm", "src"), ("confirm", "config"),
                            ("confirm", "confirm_timeout")],
        required_one_of=[("src", "config", "confirm")],
        supports_check_mode=True,
    )
    params = module.params
    program = params["zvteam"] or module.get_bin_path("zvteam", required=True)

    command = [program, "--json"]
    if params["machine"]:
        command += ["--machine", params["machine"]]
    if params["state_dir"]:
        command += ["--state", params["state_dir"]]
    if params["confirm"]:
        confirm(module, command + ["confirm"])
    if params["confirm_timeout"] is not None and params["confirm_timeout"] < 1:
        module.fail_json(msg="confirm_timeout is a number of seconds from 1")
    command.append("apply")
    if params["prune"]:
        command.append("--prune")
    if module.check_mode:
        command.append("--check")
    elif params["confirm_timeout"] is not None:
        command += ["--confirm-timeout", str(params["confirm_timeout"])]
    # The options end before the file: a src that begins with "-" is a file, not an option.
    command += ["--", params["src"] if params["src"] else "-"]

    data = None if params["src"] else document_text(params["config"])
    rc, out, err = module.run_command(command, data=data)
    answer = read_answer(module, command, rc, out, err)

    plan = answer.get("plan", [])
    result = dict(
        changed=bool(answer.get("changed", False)),
        plan=plan,
        code=answer.get("code"),
        message=answer.get("message"),
        machine=answer.get("machine"),
    )
    if module._diff and plan:
        result["diff"] = dict(prepared="\n".join(step.get("text", "") for step in plan) + "\n")

    # In check mode zvteam answers 4 when the host would change: that is a plan, not a failure.
    if rc in (0, 3) or (module.check_mode and rc == 4):
        result["reboot_required"] = rc == 3
        if "pending" in answer:
            result["pending"] = answer["pending"]
        module.exit_json(**result)

    if "problems" in answer:
        result["problems"] = answer["problems"]
    if "rolledBack" in answer:
        result["rolled_back"] = answer["rolledBack"]
        result["failed_step"] = answer.get("failedStep")
    detail = answer.get("detail")
    if not detail and answer.get("problems"):
        detail = "; ".join(
            (p["where"] + ": " if p.get("where") else "") + p.get("text", "") for p in answer["problems"]
        )
    msg = "error %s: %s" % (result["code"], result["message"])
    if detail:
        msg += " (%s)" % detail
    module.fail_json(msg=msg, rc=rc, stderr=err, **result)


if __name__ == "__main__":
    main()
