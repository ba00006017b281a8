"""pages.py: the judgements of an install's files, manual pages, README and
changelog, each on what check-install.sh stages, renders or finds:
scripts/release pages JUDGEMENT [OPTION...] FILE... Each judgement prints its
mismatches, one a line, and ends with 1 when there is one; examples prints
a page's commands instead."""
import datetime
import email.utils
import gzip
import os
import re
import subprocess
import sys
import tempfile

from . import facts as facts_file
from .status import TROUBLE, WRONG, Failure, Parser, run_tool, unreadable

# What a renderer prints for bold, "X\bX", and underline, "_\bX", kept as the letter.
OVERSTRIKE = re.compile(".\b")


def plain(text):
    """A rendered page's text without its overstrikes."""
    return OVERSTRIKE.sub("", text)


def joined(text):
    """The text on one line: each run of spaces and line ends one space."""
    return re.sub(r"[ \n]+", " ", text)


def section(text, name):
    """The lines of a rendered page's section `name`, up to the next heading
    (a line that starts with a capital)."""
    lines, inside = [], False
    for line in text.split("\n"):
        if line == name:
            inside = True
        elif re.match("[A-Z]", line):
            inside = False
        elif inside:
            lines.append(line)
    return lines


# An entry's tag under OPTIONS, indented by 7, and the options it gives,
# each a word that starts with - or /.
TAG_LINE = re.compile(r" {7}[-/]")
TAG_OPTIONS = re.compile(r"(?:^|[\s,])([-/][^\s,]+)")

# An option as a text names it: a whole word, "-h" inside "--help" no option.
OPTION = re.compile(r"(?:^|[^\w-])(--?[a-z][a-z-]*)", re.MULTILINE)


def option_mismatches(name, text, help_text):
    """Every option of --help has an entry of its own under OPTIONS, not only a
    mention in the synopsis: the entries' tags are the section's lines indented
    by 7. And OPTIONS names no option that --help does not."""
    options = set(OPTION.findall(help_text))
    under = section(text, "OPTIONS")
    tags = "\n".join(line for line in under if TAG_LINE.match(line))
    found = [f"{name}.1 has no entry under OPTIONS for {option}, which --help names"
             for option in sorted(options) if option not in OPTION.findall(tags)]
    return found + [f"{name}.1 names {option} under OPTIONS, which --help does not name"
                    for option in sorted(set(OPTION.findall("\n".join(under))) - options)]


# A bound or a default an entry gives its option's value: "at most 4194304".
BOUND = re.compile(r"\b(?:at (?:most|least)|no (?:more|fewer|less) than|up to|default)\s+[\w-]+", re.IGNORECASE)


def bound_mismatches(name, text, help_text):
    """Each bound or default the entries under OPTIONS give is one --help
    gives too: the program's rules are its own usage's."""
    said = joined(help_text).lower()
    return [f"{name}.1 says \"{bound}\" under OPTIONS, which --help does not say"
            for bound in BOUND.findall(joined(" ".join(section(text, "OPTIONS"))))
            if not re.search(rf"\b{re.escape(bound.lower())}(?![\w-])", said)]


def entry_options(text):
    """The options of the entries under a rendered page's OPTIONS, in order:
    each tag's words that start with - or /, without their values."""
    tags = [line for line in section(text, "OPTIONS") if TAG_LINE.match(line)]
    return [option for line in tags for option in TAG_OPTIONS.findall(line)]


# An answer ends by then, on the busiest machine.
ANSWER_SECONDS = 60


def entry_text(text, option):
    """The prose of the entry under a rendered page's OPTIONS whose tag gives
    the option, on one line."""
    lines, inside = [], False
    for line in section(text, "OPTIONS"):
        if TAG_LINE.match(line):
            inside = option in TAG_OPTIONS.findall(line)
        elif inside:
            lines.append(line)
    return joined(" ".join(lines)).strip()


VERSION_NUMBER = re.compile(r"\b\d+\.\d+\.\d+\b")


def unanswered(name, text, program):
    """Every option the entries of a program that takes no arguments give is
    answered, as the page says: the program, run with it alone in an empty
    folder, says something on standard output, ends with 0 and leaves the
    folder empty."""
    mismatches = []
    for option in entry_options(text):
        with tempfile.TemporaryDirectory() as folder:
            try:
                ran = subprocess.run([program, option], cwd=folder, stdin=subprocess.DEVNULL,
                                     capture_output=True, timeout=ANSWER_SECONDS, check=False)
            except (OSError, subprocess.TimeoutExpired) as error:
                raise Failure(f"{program} {option}: {getattr(error, 'strerror', None) or error}", TROUBLE) from error
            left = os.listdir(folder)
        if ran.returncode != 0 or not ran.stdout or left:
            mismatches.append(f"{name}.1 gives {option} an entry under OPTIONS, and {name} {option} ended with "
                              f"{ran.returncode}, said {len(ran.stdout)} byte(s) and left {len(left)} file(s)")
    return mismatches


def version_mismatches(name, text, program):
    """The page's --version entry shows the line the program prints, or that
    line with the version given as the word VERSION."""
    try:
        ran = subprocess.run([program, "--version"], stdin=subprocess.DEVNULL, capture_output=True,
                             timeout=ANSWER_SECONDS, check=False)
    except (OSError, subprocess.TimeoutExpired) as error:
        raise Failure(f"{program} --version: {getattr(error, 'strerror', None) or error}", TROUBLE) from error
    shown = joined(ran.stdout.decode("utf-8", "replace")).strip()
    entry = entry_text(text, "--version")
    if shown and (shown in entry or VERSION_NUMBER.sub("VERSION", shown) in entry):
        return []
    return [f"{name}.1's --version entry does not show what {name} --version prints: \"{shown}\""]


def footer_mismatches(name, text, version, release):
    """The footer gives the project's version and its release date."""
    if re.search(f"prvocisla {re.escape(version)} +{re.escape(release)} +", text):
        return []
    return [f"{name}.1 does not say prvocisla {version} of {release} in its footer"]


def broken_words(text):
    """The words that a rendered page breaks after a hyphen, each joined again
    with its hyphen ("read-" and "only" give "read-only")."""
    words, carry = [], ""
    for line in text.split("\n"):
        fields = line.split()
        if carry:
            words.append(carry + (fields[0] if fields else ""))
            carry = ""
        if len(line) >= 2 and line[-1] in "-\u2010" and line[-2].isalpha():
            carry = fields[-1][:-1] + "-"
    return words


def hyphenations(name, where, text, source):
    """No word hyphenated at a line's end: a word broken after a hyphen must be
    written so, hyphen and all, in the page's source (its "\\-" as "-")."""
    source = source.replace("\\-", "-")
    return [f"{name}.1 at {where} hyphenates {word.replace('-', ' ')}"
            for word in broken_words(text) if word not in source]


def console_start(text):
    """A console text up to its first conversion: what a page and README can quote."""
    return text.split("%", 1)[0]


def console_as_paged(text):
    """A console text as a page gives it whole: up to a system's reason ("%s"),
    each number as N."""
    text = text.split("%s", 1)[0]
    for conversion in ("%lld", "%ld", "%d"):
        text = text.replace(conversion, "N")
    return text


def unexplained(page_text, readme_text, console):
    """Every text of the program's console (`console`: name to text) is
    explained in prvocisla(1) and translated in README."""
    page_text = joined(page_text)
    mismatches = []
    for name, text in console.items():
        message = console_start(text)
        if message not in page_text:
            mismatches.append(f"prvocisla.1 does not explain \"{message}\" ({name})")
        if message not in readme_text:
            mismatches.append(f"README does not translate \"{message}\" ({name})")
    return mismatches


def broken_texts(name, where, text, console):
    """Every console text whole in the rendered page, so that a message copied
    from the page is the program's."""
    return [f"{name}.1 at {where} breaks or lacks \"{message}\""
            for message in map(console_as_paged, console.values()) if message not in text]


def readme_folder(text):
    """The folder that a rendered prvocisla(1) names for README; "" when none."""
    named = re.findall(r"README\.md, installed in (/[^ ]*)\. ", joined(text))
    return named[-1] if named else ""


def readme_mismatches(text, docdir):
    """The folder the page names for README is where the install put it, and
    holds README.md."""
    folder = readme_folder(text)
    said = folder or "no folder"
    mismatches = []
    if folder != docdir:
        mismatches.append(f"prvocisla.1 names {said} for README, where the install put it in {docdir}")
    if not os.path.isfile(f"{folder}/README.md"):
        mismatches.append(f"prvocisla.1 names {said} for README, which is not there")
    return mismatches


def install_claims(readme):
    """(the names, the folder) of each "NAMES in `FOLDER/`" of README's
    Installing section: the backticked names of the clause before a folder
    (README's own name for "this README"), up to the last folder before."""
    match = re.search(r"^## Installing\n(.*?)(?=^## |\Z)", readme, re.MULTILINE | re.DOTALL)
    claims = []
    for clause, folder in re.findall(r"(.*?) in `([^`/][^`]*/)`", joined(match.group(1)) if match else ""):
        names = re.findall(r"`([^`/ ]+)`", clause)
        claims.append((names + (["README.md"] if re.search(r"\bREADME\b", clause) else []), folder))
    return claims


def install_mismatches(readme, stage):
    """Where README's Installing section says the install puts its files is
    where they are in the staged install STAGE: each folder holds files of
    its own, and each named file."""
    mismatches = [] if install_claims(readme) else ["README's Installing section names no folder of the install"]
    for names, folder in install_claims(readme):
        where = os.path.join(stage, folder)
        held = [name for name in (os.listdir(where) if os.path.isdir(where) else [])
                if os.path.isfile(os.path.join(where, name))]
        if not held:
            mismatches.append(f"README says the install puts files in {folder}, which holds none")
        mismatches += [f"README says the install puts {name} in {folder}, which lacks it"
                       for name in names if name not in held]
    return mismatches


def release_stamp(release):
    """The release date as date -u -R writes it at 12:00, as a Debian changelog dates an entry."""
    day = datetime.date.fromisoformat(release)
    return email.utils.format_datetime(datetime.datetime(day.year, day.month, day.day, 12,
                                                         tzinfo=datetime.timezone.utc))


def changelog_mismatches(changelog, release):
    """The package's changelog is dated by the release date."""
    dated = "\n".join(match.group(1) for match in re.finditer(r"^ -- .*>  (.*)$", changelog, re.MULTILINE))
    if dated == release_stamp(release):
        return []
    return [f"the changelog is dated \"{dated}\", not the release date {release}"]


def example_commands(text):
    """The commands of a rendered page's EXAMPLES: its lines indented past the
    prose (10 or more), without the indent."""
    return [line.lstrip(" ") for line in section(text, "EXAMPLES") if re.match(" {10}", line)]


# What an install puts in its prefix: the programs, their pages, README and the changelog.
STAGED_FILES = ("bin/prvocisla", "bin/prvocisla_small", "bin/prvocisla-verify", "share/man/man1/prvocisla.1.gz",
                "share/man/man1/prvocisla_small.1.gz", "share/man/man1/prvocisla-verify.1.gz",
                "share/doc/prvocisla/README.md", "share/doc/prvocisla/changelog.Debian.gz")
# The study's targets (study/*/CMakeLists.txt) and its Python package: built by
# the developers, never installed.
STUDY_TARGETS = ("prvocisla_work_model", "prvocisla-model", "prvocisla-model-check", "prvocisla_trace",
                 "prvocisla-trace-report", "prvocisla_bench", "model_tests", "tool_status_tests",
                 "trace_report_tests", "trace_tests", "trace_probe", "prvocisla_study")


def package_mismatches(fields, lintian):
    """The Debian package's mismatches: its fields (as dpkg-deb -f prints
    them) must name libgomp1 among the packages it depends on, the runtime
    every program needs, and lintian's report of it has no error or warning."""
    depends = re.search(r"^Depends:(.*(?:\n[ \t].*)*)", fields, re.MULTILINE)
    names = {item.split("(")[0].strip() for item in re.split(r"[,|]", depends.group(1))} if depends else set()
    found = [] if "libgomp1" in names else ["the package does not depend on libgomp1"]
    return found + [f"lintian reports: {line}" for line in lintian.splitlines() if re.match(r"[EW]: ", line)]


def tool_output(command, what):
    """A tool's run: its status, standard output and last line of error; a
    tool that cannot be started is a refusal naming it."""
    try:
        ran = subprocess.run(command, capture_output=True, text=True, check=False)
    except OSError as error:
        raise Failure(f"cannot run {what}: {error.strerror or error}", TROUBLE) from error
    return ran.returncode, ran.stdout, ran.stderr.strip().split("\n")[-1]


def judged_package(package):
    """The Debian package's mismatches, from its fields and lintian's report
    of it. With --fail-on none lintian's status says only whether it could
    judge; a package dpkg-deb cannot read is a refusal naming it."""
    read(package)
    status, fields, error = tool_output(["dpkg-deb", "-f", package], "dpkg-deb")
    if status != 0:
        raise Failure(f"{package}: dpkg-deb cannot read it: {error}", TROUBLE)
    status, report, error = tool_output(["lintian", "--fail-on", "none", "--tag-display-limit", "0", package],
                                        "lintian")
    could_not = [f"lintian cannot judge {os.path.basename(package)} (status {status}): {error}"] if status else []
    return could_not + package_mismatches(fields, report)


def study_tool(path):
    """Whether a staged path is, or lies in, one of the study's targets: a
    part of it named so, a library's "lib" and any extension aside."""
    for part in path.split("/"):
        stem = part.split(".", 1)[0]
        if stem in STUDY_TARGETS or (stem.startswith("lib") and stem[3:] in STUDY_TARGETS):
            return True
    return False


def staged_mismatches(files):
    """The staged install (its files' paths under the prefix) holds every file
    a user needs and none of the study's."""
    present = set(files)
    return [f"the staged install has no {file}" for file in STAGED_FILES if file not in present] + \
        [f"the staged install holds a study tool: {file}" for file in sorted(files) if study_tool(file)]


def staged_files(stage):
    """The paths of every file under the staging folder, relative to it."""
    def refuse(error):
        raise unreadable(error.filename, error)
    try:
        os.listdir(stage)
    except OSError as error:
        raise unreadable(stage, error) from error
    return [os.path.relpath(os.path.join(folder, name), stage)
            for folder, _, names in os.walk(stage, onerror=refuse) for name in names]


def lint_mismatches(name, page):
    """mandoc -T lint -W warning finds no fault in the page; a fault is named
    with mandoc's first lines. No mandoc is a refusal."""
    read(page)
    try:
        linted = subprocess.run(["mandoc", "-T", "lint", "-W", "warning", page], capture_output=True, text=True,
                                check=False)
    except OSError as error:
        raise Failure(f"cannot run mandoc: {error.strerror or error}", TROUBLE) from error
    if linted.returncode == 0:
        return []
    said = (linted.stdout + linted.stderr).strip().split("\n")[:3]
    return [f"mandoc finds faults in {name}.1 (status {linted.returncode}): {'; '.join(said)}"]


def read(path):
    """A file's text, gzip's too (a page's source, the changelog), or a refusal naming it."""
    try:
        opened = gzip.open(path, "rt", encoding="utf-8") if path.endswith(".gz") else \
            open(path, encoding="utf-8", errors="surrogateescape")
        with opened as file:
            return file.read()
    except (OSError, EOFError) as error:
        raise unreadable(path, error) from error


def rendered(path):
    """A rendered page's plain text."""
    return plain(read(path))


def console_of(path):
    """The console's texts by name, as the facts file gives them."""
    facts = facts_file.load_facts(path)
    return {name: facts_file.fact(facts, name, path) for name in facts["console"]}


def release_of(path):
    return facts_file.fact(facts_file.load_facts(path), "RELEASE_DATE", path)


def judge(options):
    """The mismatches of the judgement the command line names."""
    if options.judgement == "options":
        page, help_text = rendered(options.page), read(options.help)
        return option_mismatches(options.name, page, help_text) + bound_mismatches(options.name, page, help_text)
    if options.judgement == "answered":
        return unanswered(options.name, rendered(options.page), options.program)
    if options.judgement == "version":
        return version_mismatches(options.name, rendered(options.page), options.program)
    if options.judgement == "footer":
        facts = facts_file.load_facts(options.facts)
        return footer_mismatches(options.name, rendered(options.page), facts_file.fact(facts, "VERSION", options.facts),
                                 facts_file.fact(facts, "RELEASE_DATE", options.facts))
    if options.judgement == "explained":
        return unexplained(rendered(options.page), read(options.readme), console_of(options.facts))
    if options.judgement == "hyphens":
        return hyphenations(options.name, options.at, rendered(options.page), read(options.source))
    if options.judgement == "whole":
        return broken_texts(options.name, options.at, rendered(options.page), console_of(options.facts))
    if options.judgement == "readme-folder":
        return readme_mismatches(rendered(options.page), options.docdir)
    if options.judgement == "lint":
        return lint_mismatches(options.name, options.page)
    if options.judgement == "staged":
        return staged_mismatches(staged_files(options.stage))
    if options.judgement == "install-folders":
        return install_mismatches(read(options.readme), options.stage)
    if options.judgement == "package":
        return judged_package(options.package)
    if options.judgement == "changelog":
        return changelog_mismatches(read(options.changelog), release_of(options.facts))
    commands = example_commands(rendered(options.page))
    if commands:
        print("\n".join(commands))
        return []
    return [f"{options.name}.1 has no commands under EXAMPLES"]


def main(argv):
    parser = Parser(prog="pages", usage="scripts/release pages JUDGEMENT [OPTION...]",
                    description="Judges an install's files, pages, README and changelog; PAGE is a rendered "
                                "page (its overstrikes are read as letters) but for lint. Prints each mismatch, one a line: "
                                "status 1 when there is one, 2 when a file cannot be read.")
    judgements = parser.add_subparsers(dest="judgement", required=True, metavar="JUDGEMENT")

    def judgement(name, text, *arguments):
        """A judgement's command line: its options (--name VALUE) all required, then its files."""
        sub = judgements.add_parser(name, help=text, description=text)
        for argument in arguments:
            if argument.startswith("--"):
                sub.add_argument(argument, required=True)
            else:
                sub.add_argument(argument)

    judgement("options", "every option of HELP (a --help text) has an entry under PAGE's OPTIONS, which names no "
              "other and gives only the bounds and defaults HELP gives",
              "--name", "page", "help")
    judgement("answered", "every option of PAGE's OPTIONS is answered by PROGRAM (which takes no arguments): run "
              "alone in an empty folder, it says something, ends with 0 and leaves no file", "--name", "--program",
              "page")
    judgement("version", "PAGE's --version entry shows the line PROGRAM --version prints (its version may be the "
              "word VERSION)", "--name", "--program", "page")
    judgement("footer", "PAGE's footer says prvocisla VERSION of RELEASE_DATE, as FACTS gives them",
              "--name", "--facts", "page")
    judgement("explained", "every console text of FACTS, up to its first conversion, in prvocisla(1)'s PAGE "
              "and in README", "--facts", "page", "readme")
    judgement("hyphens", "no word of PAGE hyphenated at a line's end that SOURCE (the page's source) does not "
              "write with its hyphen; AT names the rendering (\"60 columns (man)\")", "--name", "--at", "page",
              "source")
    judgement("whole", "every console text of FACTS whole in PAGE, a number as N, up to a system's reason",
              "--name", "--at", "--facts", "page")
    judgement("readme-folder", "the folder prvocisla(1)'s PAGE (rendered wide) names for README is DOCDIR "
              "and holds README.md", "--docdir", "page")
    judgement("lint", "mandoc -T lint -W warning finds nothing in PAGE (a page's source, gzip's too)",
              "--name", "page")
    judgement("staged", "STAGE, an install's prefix, holds every file a user needs and no study tool", "stage")
    judgement("install-folders", "each folder README's Installing section names holds, in STAGE (an install's "
              "prefix), files of its own and each file it names there", "readme", "stage")
    judgement("changelog", "the changelog (gzip's too) is dated by FACTS' release date at 12:00 UTC",
              "--facts", "changelog")
    judgement("package", "the Debian PACKAGE depends on libgomp1 (dpkg-deb -f), and lintian can judge it and "
              "reports no error or warning", "package")
    judgement("examples", "prints the commands of PAGE's EXAMPLES, one a line; 1 when there is none",
              "--name", "page")
    mismatches = judge(parser.parse_args(argv))
    for mismatch in mismatches:
        print(mismatch)
    return WRONG if mismatches else 0


if __name__ == "__main__":
    sys.exit(run_tool("pages", main, sys.argv[1:]))
