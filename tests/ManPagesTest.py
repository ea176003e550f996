#!/usr/bin/env python3
"""The hand-written man pages against what the hosts themselves say.

Every command that `HOST --help` lists needs its own subsection under
COMMANDS and a place in the SYNOPSIS; every option that `HOST --help` or
`HOST COMMAND --help` names needs an entry (a .TP tag) in the page, options of
a command in that command's subsection or under OPTIONS; every option the page
documents must still exist; the environment variables that the help names, and
those each page must explain, are under ENVIRONMENT; the exit status of a
misused command line is one that EXIT STATUS lists; groff reads the page
without a warning. Each fault is reported by page, section and name.

usage: ManPagesTest.py VOXBANK SAMPLESCOPE MAN_DIR
"""
import os
import re
import subprocess
import sys

SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "COMMANDS", "OPTIONS", "EXIT STATUS", "ENVIRONMENT", "FILES",
            "EXAMPLES", "SEE ALSO"]
# What each page must explain beyond what its --help names.
REQUIRED_ENVIRONMENT = {
    "voxbank": ["VOXBANK_APP_FOLDER", "VOXBANK_THREADS", "XDG_DATA_HOME"],
    "samplescope": ["SAMPLESCOPE_OUTPUT"],
}
OPTION = re.compile(r"(?<![\w$/.-])(--?[A-Za-z][A-Za-z0-9-]*)")
VARIABLE = re.compile(r"\$\{?([A-Z][A-Z0-9_]+)")


def run(command):
    result = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=20,
                            env=dict(os.environ, VOXBANK_APP_FOLDER="/nonexistent-app-folder"))
    return result.returncode, result.stdout + result.stderr


def plain(roff_line):
    """A roff line as text: no macro name, font changes, quotes or escapes."""
    line = re.sub(r"^\.[A-Z]{1,2}\s*", "", roff_line)
    line = re.sub(r"\\f[BIRP]|\\f\(..|\\&|\\\|", "", line)
    return line.replace("\\-", "-").replace('"', "")


class Page:
    def __init__(self, path):
        self.sections = {}    # section -> list of roff lines
        self.order = []
        self.subsections = {}  # command -> list of roff lines under COMMANDS
        section = subsection = None
        with open(path, encoding="utf-8") as page:
            for line in page.read().splitlines():
                if line.startswith(".SH "):
                    section = plain(line).strip()
                    self.order.append(section)
                    self.sections[section] = []
                    subsection = None
                elif line.startswith(".SS ") and section == "COMMANDS":
                    words = plain(line).split()
                    subsection = words[0] if words else ""
                    self.subsections[subsection] = []
                elif section is not None:
                    self.sections[section].append(line)
                    if subsection is not None:
                        self.subsections[subsection].append(line)

    @staticmethod
    def tags(lines):
        """The text of every .TP tag (the line after .TP)."""
        return [plain(lines[i + 1]) for i, line in enumerate(lines[:-1]) if line.startswith(".TP")]

    @staticmethod
    def tagged_options(lines):
        return {option for tag in Page.tags(lines) for option in OPTION.findall(tag)}

    def all_tagged_options(self):
        return set().union(*(self.tagged_options(lines) for lines in self.sections.values()))

    def text(self, section):
        return " ".join(plain(line) for line in self.sections.get(section, []))


def help_sections(text):
    """Top-level sections of a help text ("commands:", "options:", ...) with their lines."""
    sections, name = {}, None
    for line in text.splitlines():
        if re.match(r"^[a-z][a-z -]*:$", line):
            name = line[:-1]
            sections[name] = []
        elif name is not None and line.strip():
            sections[name].append(line)
    return sections


def commands_of(help_text):
    """Each command of the help with its lines (its own line and those indented below it)."""
    commands, current = {}, None
    for line in help_sections(help_text).get("commands", []):
        match = re.match(r"^  ([a-z][a-z-]*)(\s|$)", line)
        if match:
            current = match.group(1)
            commands[current] = [line]
        elif current is not None:
            commands[current].append(line)
    return commands


def variables_of(help_text):
    """Variables named as $NAME anywhere, and those the help's environment section lists."""
    found = set(VARIABLE.findall(help_text))
    for line in help_sections(help_text).get("environment", []):
        match = re.match(r"^  ([A-Z][A-Z0-9_]+)", line)
        if match:
            found.add(match.group(1))
    return found


def check_host(host, executable, page_path, faults):
    def fault(text):
        faults.append(f"{os.path.basename(page_path)}: {text}")

    if not os.path.exists(page_path):
        fault("no such page (is it configured from cli/%s/%s.1.in?)" % (host, host))
        return
    page = Page(page_path)
    source = f"cli/{host}/{host}.1.in"

    missing = [s for s in SECTIONS if s not in page.sections]
    for section in missing:
        fault(f"has no section {section}")
    present = [s for s in page.order if s in SECTIONS]
    if not missing and present != SECTIONS:
        fault("sections are in the order %s, expected %s" % (", ".join(present), ", ".join(SECTIONS)))

    status, help_text = run([executable, "--help"])
    if status != 0:
        fault(f"`{host} --help` exits {status}")
    commands = commands_of(help_text)
    if not commands:
        fault(f"found no commands under 'commands:' in `{host} --help`:\n{help_text}")
    global_options = page.tagged_options(page.sections.get("OPTIONS", []))
    known_options = set(OPTION.findall(help_text))
    synopsis = page.text("SYNOPSIS").split()

    for command, lines in commands.items():
        if command not in page.subsections:
            fault(f"command '{command}' of `{host} --help` has no subsection '.SS {command}' under COMMANDS "
                  f"(add it to {source})")
            continue
        if command not in synopsis:
            fault(f"command '{command}' is missing from SYNOPSIS")
        documented = page.tagged_options(page.subsections[command]) | global_options
        # The command's line in the list, and a section "COMMAND options:" of the help.
        lines = lines + help_sections(help_text).get(f"{command} options", [])
        named = set(OPTION.findall("\n".join(lines)))
        code, command_help = run([executable, command, "--help"])
        if code == 0 and command_help.strip() and command_help != help_text:
            named |= set(OPTION.findall(command_help))
            known_options |= named
        for option in sorted(named - documented - {"--help", "-h"}):
            fault(f"option {option} of '{command}' (in `{host} --help` or `{host} {command} --help`) "
                  f"has no entry under COMMANDS/{command} or OPTIONS (add a .TP entry to {source})")

    for option in sorted(known_options - page.all_tagged_options()):
        fault(f"option {option} of `{host} --help` has no entry (.TP) anywhere in the page (add it to {source})")
    for option in sorted(page.all_tagged_options() - known_options):
        fault(f"documents option {option}, which neither `{host} --help` nor any `{host} COMMAND --help` lists "
              f"(remove it from {source}, or list it in the help)")
    for command in sorted(set(page.subsections) - set(commands)):
        fault(f"documents command '{command}', which `{host} --help` does not list")

    environment = {word for tag in page.tags(page.sections.get("ENVIRONMENT", [])) for word in tag.split()}
    for variable in sorted(variables_of(help_text) | set(REQUIRED_ENVIRONMENT[host])):
        if variable not in environment:
            fault(f"ENVIRONMENT has no entry for {variable}")

    status, _ = run([executable, "no-such-command"])
    statuses = {tag.strip() for tag in page.tags(page.sections.get("EXIT STATUS", []))}
    if str(status) not in statuses:
        fault(f"`{host} no-such-command` exits {status}, which EXIT STATUS does not list "
              f"(it lists {', '.join(sorted(statuses)) or 'nothing'})")

    lint = subprocess.run(["groff", "-man", "-ww", "-z", "-t", page_path], capture_output=True, text=True)
    if lint.returncode != 0 or lint.stderr.strip():
        fault("groff warns:\n" + lint.stderr)


def main():
    voxbank, samplescope, man_dir = sys.argv[1:4]
    faults = []
    check_host("voxbank", voxbank, os.path.join(man_dir, "voxbank.1"), faults)
    check_host("samplescope", samplescope, os.path.join(man_dir, "samplescope.1"), faults)
    for text in faults:
        print("FAULT " + text)
    print("%d fault(s) in the man pages" % len(faults) if faults else "man pages agree with --help")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
