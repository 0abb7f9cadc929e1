# The zv_teaming task on the controller: with confirm_timeout, the change is kept only when the
# host can still be reached afterwards, over a connection made anew.
from __future__ import absolute_import, division, print_function

__metaclass__ = type

from ansible.plugins.action import ActionBase


class ActionModule(ActionBase):
    def run(self, tmp=None, task_vars=None):
        result = super(ActionModule, self).run(tmp, task_vars)
        args = dict(self._task.args)
        result.update(self._execute_module(module_name=self._task.action, module_args=args, task_vars=task_vars))
        pending = result.get("pending")
        if result.get("failed") or not pending:
            return result
        # The connection the change was made over may be the one it broke: a new one proves the
        # host is still reachable. Without it, no confirm arrives and the host undoes the change.
        if getattr(self._connection, "transport", "") != "local":
            try:
                self._connection.reset()
            except Exception:
                pass
        confirm_args = dict(confirm=True)
        for key in ("zvteam", "machine", "state_dir"):
            if args.get(key):
                confirm_args[key] = args[key]
        try:
            confirmed = self._execute_module(module_name=self._task.action, module_args=confirm_args,
                                             task_vars=task_vars)
        except Exception as e:
            confirmed = dict(failed=True, msg="the host could not be reached to confirm the change: %s" % e)
        result["confirmed"] = bool(confirmed.get("confirmed"))
        if not result["confirmed"]:
            result["failed"] = True
            result["msg"] = ("the change was not confirmed, so the host undoes it when its %s seconds run out: %s"
                             % (pending.get("seconds"), confirmed.get("msg", "")))
        return result
