"""What an assistive client reads: the application's accessibility tree through AT-SPI (pyatspi),
its roles, names, states, texts, extents and actions. Imported only on the run's own session bus
(pyatspi connects when it is loaded)."""
import pyatspi

from session import wait_until


def applications(pid=None):
    """The applications on the accessibility bus, those of one process when pid is given."""
    desktop = pyatspi.Registry.getDesktop(0)
    found = []
    for i in range(desktop.childCount):
        try:
            app = desktop.getChildAtIndex(i)
            if app is not None and (pid is None or app.get_process_id() == pid):
                found.append(app)
        except Exception:  # an application that left while being listed
            continue
    return found


def walk(node, depth=0):
    """Every node below node (itself first) with its depth; nodes that vanish mid-walk are skipped."""
    try:
        yield depth, node
        children = [node.getChildAtIndex(i) for i in range(node.childCount)]
    except Exception:
        return
    for child in children:
        if child is not None:
            yield from walk(child, depth + 1)


def role(node):
    try:
        return node.getRoleName()
    except Exception:
        return "?"


def name(node):
    try:
        return node.name or ""
    except Exception:
        return ""


def states(node):
    try:
        return {pyatspi.stateToString(s) for s in node.getState().getStates()}
    except Exception:
        return set()


def extents(node):
    """(x, y, width, height) in screen coordinates, or None without the Component interface."""
    try:
        e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return e.x, e.y, e.width, e.height
    except Exception:
        return None


def text(node):
    try:
        t = node.queryText()
        return t.getText(0, t.characterCount)
    except Exception:
        return None


def caret(node):
    """The caret's character offset in the node's text, or None without the Text interface."""
    try:
        return node.queryText().caretOffset
    except Exception:
        return None


def character_extents(node, index):
    """(x, y, width, height) of one character in screen coordinates, or None."""
    try:
        return tuple(node.queryText().getCharacterExtents(index, pyatspi.DESKTOP_COORDS))
    except Exception:
        return None


def line(depth, node):
    e = extents(node)
    where = f" @{e[0]},{e[1]} {e[2]}x{e[3]}" if e else ""
    body = text(node)
    shown = f" text={body[:60]!r}" if body else ""
    return f"{'  ' * depth}{role(node)} {name(node)!r} [{' '.join(sorted(states(node)))}]{where}{shown}"


def lines(pid):
    out = []
    for app in applications(pid):
        out.extend(line(depth, node) for depth, node in walk(app))
    return out


def nodes(pid, role_name=None, named=None, showing=True):
    """The nodes of the process's applications with that role and name (both optional); by default
    only those showing on screen."""
    found = []
    for app in applications(pid):
        for _, node in walk(app):
            if role_name is not None and role(node) != role_name:
                continue
            if named is not None and not _matches(name(node), named):
                continue
            if showing and "showing" not in states(node) and node is not app:
                continue
            found.append(node)
    return found


def _matches(value, named):
    return named(value) if callable(named) else value == named


def find(pid, role_name=None, named=None, limit=15.0):
    """The first showing node with that role and name, waiting for it up to limit seconds."""
    hits = wait_until(lambda: nodes(pid, role_name, named), limit, 0.25)
    return hits[0] if hits else None


def texts(pid):
    """Every name and text showing in the process's windows."""
    shown = []
    for node in nodes(pid):
        for value in (name(node), text(node)):
            if value:
                shown.append(value)
    return shown


def shows(pid, wanted, limit=15.0):
    """Whether some showing name or text contains wanted (a string, or a test of one)."""
    test = wanted if callable(wanted) else (lambda value: wanted in value)
    return bool(wait_until(lambda: any(test(v) for v in texts(pid)), limit, 0.25))


def press(node):
    """Performs the node's first action (press, click or activate) as a screen reader does."""
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    for i, n in enumerate(names):
        if n in ("press", "click", "activate", "Press", "Click"):
            return action.doAction(i)
    if names:
        return action.doAction(0)
    raise RuntimeError(f"{role(node)} {name(node)!r} offers no action")
