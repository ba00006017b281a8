"""messages.py: the program's messages and its tools' statuses as man/messages.json
defines them, turned into what the documents show: README's tables of messages
and of the verifier's statuses, and the manual pages' EXIT STATUS and
DIAGNOSTICS. scripts/release messages ... TEMPLATE OUT fills a page's sections in."""
import os
import re
import sys

from .facts import load_facts
from .status import TROUBLE, WRONG, Failure, Parser, read_json, run_tool, unreadable

# A text of the facts in a template: {NAME} or {NAME:fill,fill}.
REFERENCE = re.compile(r"\{([A-Z_]+)(?::([^{}]*))?\}")
# A format's conversions, which the fills replace in order.
CONVERSION = re.compile(r"%(?:lld|ld|d|s)")
CODE = re.compile(r"`([^`]+)`")

MESSAGE_FIELDS = ("name", "text", "stream", "status", "english", "means")
# What a run that ends with a message leaves of prvocisla.txt: its "file"
# names the state (or the states, a list), and its meaning says it where
# {file} (or {file:STATE}, one for each) stands, in these words alone.
# scripts/release provoke holds each message's case to it.
FILE_STATES = {"untouched": "the file is not touched", "complete": "the file is complete",
               "cut": "the file keeps what was written before", "left": "nothing more is written"}
# How far such a run gets: its "ends", said where {ends} stands, the same way.
# provoke tells it from the console: no greeting, no banner, no total line.
END_STATES = {"at-once": "the run ends before the team greets", "before-search": "the run ends before the search, with no banner",
              "no-total": "the run ends without its total line", "whole": "the whole range is searched"}
# A meaning's own words for either, which only its place may say.
STATE_WORDS = re.compile(r"\b(?:the file (?:is|was|stays|remains|will|keeps)|not touched|(?:is|are) written|"
                         r"no file)\b")
END_WORDS = re.compile(r"\b(?:wait\w*|until|retr(?:y|ies|ied)|again|later|sleeps?|hangs?|go(?:es)? on|continues?|"
                       r"carries on|resumes?|at once|immediately|the (?:run|search) (?:ends|stops|goes|runs|waits)|"
                       r"(?:is|was) searched)\b")


class Aspect:
    """One thing a run-ending message names of its run: the definition's
    field, its place in a meaning, its states in words and the other words
    that would say it outside its place."""

    def __init__(self, field, noun, article, of, states, words):
        self.field, self.noun, self.article, self.of, self.states, self.words = field, noun, article, of, states, words
        self.place = re.compile(r"\{" + field + r"(?::([a-z-]+))?\}")


FILE = Aspect("file", "file state", "a", "the file", FILE_STATES, STATE_WORDS)
ENDS = Aspect("ends", "end", "an", "the run's end", END_STATES, END_WORDS)
# What a stopped run leaves of its file's lines, by where the stop came: a
# said phrase's "stops" names the tail for each place, and the phrase says it
# where {stop:PLACE} stands, in these words alone. scripts/release provoke
# stops a run at each place and holds it to them.
TAILS = {"whole": "each line whole", "torn": "its last line torn"}
STOPS = {"between-batches": "when the stop came between batches",
         "during-write": "when the stop came during a batch's write"}
STOP_PLACE = re.compile(r"\{stop:([a-z-]+)\}")
TAIL_WORDS = re.compile(r"\b(?:torn|tear\w*|whole|partial\w*|broken|half|truncat\w*|cut off|incomplete)\b")
ANSWER_FIELDS = ("request", "status", "stream", "shows", "cause")
VERIFIER_FIELDS = ("status", "name", "means")


def fill(text, fills, where):
    """The format text with its conversions replaced by the fills in order."""
    conversions = CONVERSION.findall(text)
    if len(conversions) != len(fills):
        raise Failure(f"{where}: {len(fills)} fill(s) for the {len(conversions)} conversion(s) of {text!r}", TROUBLE)
    parts = CONVERSION.split(text)
    return "".join(part + (fills[k] if k < len(fills) else "") for k, part in enumerate(parts))


def expand(template, console, where):
    """The template with each {NAME:fill,...} replaced by the console text
    NAME, its conversions filled and its final newlines left out."""
    def text_of(match):
        name, fills = match.group(1), match.group(2)
        if name not in console:
            raise Failure(f"{where}: no console text {name} in the facts", TROUBLE)
        return fill(console[name].rstrip("\n"), fills.split(",") if fills else [], where)
    return REFERENCE.sub(text_of, template)


def load_definition(path):
    """The definition, every entry checked for its fields; a file that cannot
    be read or lacks a field is refused with status 2, naming it."""
    definition = read_json(path, "a definition of messages")
    for part, fields in (("messages", MESSAGE_FIELDS), ("answers", ANSWER_FIELDS), ("verifier", VERIFIER_FIELDS)):
        entries = definition.get(part) if isinstance(definition, dict) else None
        if not isinstance(entries, list) or not entries:
            raise Failure(f"{path}: no {part}", TROUBLE)
        for k, entry in enumerate(entries):
            missing = [field for field in fields if not isinstance(entry, dict) or field not in entry]
            if missing:
                raise Failure(f"{path}: {part} entry {k + 1} has no {', '.join(missing)}", TROUBLE)
            if part != "verifier" and entry["status"] is not None and "cause" not in entry:
                raise Failure(f"{path}: {part} entry {k + 1} has a status but no cause", TROUBLE)
    return definition


def unexplained_texts(definition, console):
    """The console texts of the facts that no entry of the definition names:
    a message the program gained without its meaning and status."""
    named = set()
    for entry in definition["messages"] + definition["answers"]:
        for field in ("text", "then", "means", "shows"):
            for template in entry.get(field, []) if field == "then" else [entry.get(field, "")]:
                named.update(match.group(1) for match in REFERENCE.finditer(template))
    return [name for name in console if name not in named]


def named_states(entry, aspect):
    """The states a message names of an aspect, as a list ([] when none)."""
    states = entry.get(aspect.field, [])
    return [states] if isinstance(states, str) else list(states)


def file_states(entry):
    return named_states(entry, FILE)


def end_states(entry):
    return named_states(entry, ENDS)


def placed_faults(entry, aspect):
    """What is wrong with a message's states of an aspect: a message that
    ends a run (it has a status) names one or more known states and places
    each in its meaning, once, in the state's words; a meaning says the
    aspect nowhere else; a message that ends no run names none."""
    name, means, states = entry["name"], entry["means"], named_states(entry, aspect)
    places = [match.group(1) for match in aspect.place.finditer(means)]
    field, noun = aspect.field, aspect.noun
    if entry["status"] is None:
        return [f"{name} ends no run, yet names {aspect.article} {noun}"] if states or places else []
    faults = [f"{name}: no such {noun} {state}" for state in states if state not in aspect.states]
    if not states:
        faults.append(f"{name} ends a run, yet names no {noun}")
    elif len(states) == 1 and places not in ([None], states):
        faults.append(f"{name}: its meaning places its {noun} {len(places)} time(s), not once as {{{field}}}")
    elif len(states) > 1 and sorted(place or "" for place in places) != sorted(states):
        faults.append(f"{name}: its meaning places {places}, not each of {states} once as {{{field}:STATE}}")
    unplaced = means
    for other in (FILE, ENDS):
        unplaced = other.place.sub("", unplaced)
    said = aspect.words.search(unplaced)
    if said:
        faults.append(f"{name}: its meaning says \"{said.group(0)}\" of {aspect.of} outside its place")
    return faults


def file_faults(entry):
    return placed_faults(entry, FILE)


def end_faults(entry):
    return placed_faults(entry, ENDS)


def said_stops(said):
    """The tail a said phrase gives a stopped run's file for each place the
    stop may come ({} when it says nothing of a stop)."""
    stops = said.get("stops", {})
    return stops if isinstance(stops, dict) else {}


def said_phrase(said):
    """A said phrase as the documents say it: each {stop:PLACE} in words."""
    stops = said_stops(said)
    return STOP_PLACE.sub(lambda match: f"{TAILS.get(stops.get(match.group(1)), '')} {STOPS.get(match.group(1), '')}",
                          said["phrase"])


def stop_faults(k, said):
    """What is wrong with what a said phrase says of a stopped run: its
    "stops" name known places and tails, the phrase places each once and no
    other, and says a line's tail nowhere else."""
    stops = said.get("stops", {})
    if not isinstance(stops, dict):
        return [f"said entry {k}: its stops are no places with their tails"]
    faults = [f"said entry {k}: no such place of a stop {place}" for place in stops if place not in STOPS]
    faults += [f"said entry {k}: no such tail {tail} of a stopped run's file" for tail in stops.values()
               if tail not in TAILS]
    places = STOP_PLACE.findall(said["phrase"])
    if sorted(places) != sorted(stops):
        faults.append(f"said entry {k}: its phrase places {places}, not each of its stops {sorted(stops)} once")
    told = TAIL_WORDS.search(STOP_PLACE.sub("", said["phrase"]))
    if told:
        faults.append(f"said entry {k}: its phrase says \"{told.group(0)}\" of a stopped run's file outside its place")
    return faults


def said_faults(definition):
    """What is wrong with the phrases the documents' prose says of the program
    ("said"): each is a phrase, said in the meaning of each message it names
    as it stands, and its stops are as stop_faults wants them."""
    meanings = {entry["name"]: entry["means"] for entry in definition["messages"]}
    faults = []
    for k, said in enumerate(definition.get("said", []), 1):
        if not (isinstance(said, dict) and isinstance(said.get("phrase"), str) and said["phrase"]
                and isinstance(said.get("messages"), list)):
            faults.append(f"said entry {k} needs a phrase and the messages that say it")
            continue
        documents = said.get("in", [])
        if not (isinstance(documents, list) and all(isinstance(name, str) and name for name in documents)):
            faults.append(f"said entry {k}: its \"in\" is no list of the documents that say it")
        faults += stop_faults(k, said)
        for name in said["messages"]:
            if name not in meanings:
                faults.append(f"said entry {k} names no message of the definition: {name}")
            elif said["phrase"] not in meanings[name]:
                faults.append(f"{name}: its meaning does not say \"{said['phrase']}\", as said entry {k} has it")
    return faults


# A language named in the prose, and what is said of its letters.
LANGUAGE_NAMES = re.compile(r"\b(?:English|Slovak|Czech|German|French|Spanish|Italian|Polish|Hungarian|Russian|"
                            r"Ukrainian|Latin)\b")
DIACRITICS = re.compile(r"\b(?:with|without|no) diacritics\b")
# Any other word on the texts' letters: said of the texts, it says that they
# are not plain ASCII (a byte "that is no UTF-8" is said of an argument).
LETTER_WORDS = re.compile(r"\bdiacritic\w*|\baccent\w*|(?<!no )\bUTF-8\b|\bUnicode\b|\bcode page\b|\bnon-ASCII\b",
                          re.IGNORECASE)


def language_words(text, language):
    """Each language, and each word on diacritics, that `text` says and the
    definition's language is not, and each other word on the texts' letters."""
    words = [match.group(0) for match in LANGUAGE_NAMES.finditer(text)
             if match.group(0) not in LANGUAGE_NAMES.findall(language)]
    words += [match.group(0) for match in DIACRITICS.finditer(text) if match.group(0) not in language]
    return words + [match.group(0) for match in LETTER_WORDS.finditer(DIACRITICS.sub(" ", text))]


def gloss(text):
    """A text as its gloss would say it: in lower case, without the stops and
    marks around it."""
    return text.strip(" .!?:").casefold()


def language_faults(definition, console):
    """What is wrong with the language the definition gives the program's
    texts: it names one language; it says without diacritics only of plain
    ASCII texts, and with them only of others; it is English only where the
    texts say their English glosses; and every page entry, meaning and said
    phrase names no other."""
    language = definition.get("language")
    if not isinstance(language, str) or len(LANGUAGE_NAMES.findall(language)) != 1:
        return ["the definition names no one language of the program's texts"]
    faults = []
    plain = all(text.isascii() for text in console.values())
    said_plain = {"with diacritics": False, "without diacritics": True, "no diacritics": True}.get(
        next(iter(DIACRITICS.findall(language)), ""), plain)
    if said_plain != plain:
        faults.append(f"the program's texts are {'' if plain else 'not '}plain ASCII, and the language is \"{language}\"")
    glossed = all(gloss(expand(entry["text"], console, entry["name"])) == gloss(entry["english"])
                  for entry in definition["messages"])
    if ("English" in language) != glossed:
        faults.append(f"the program's texts are {'' if glossed else 'not '}their english glosses, "
                      f"and the language is \"{language}\"")
    said = [entry.get("page", "") for entry in definition["answers"]] + \
        [entry["means"] for entry in definition["messages"]] + \
        [item.get("phrase", "") for item in definition.get("said", []) if isinstance(item, dict)]
    faults += [f"\"{word}\" is said of the program, whose language is \"{language}\""
               for text in said for word in language_words(text, language)]
    return faults


# A word of a text that its gloss must say: one of four letters or more.
TEXT_WORD = re.compile(r"[^\W\d_]{4,}")


def gloss_faults(definition, console):
    """Each word of a message's text (what the run fills in aside) that its
    english gloss does not say: the glossary gives the English each word of
    the texts is glossed by (one of them, as the start of a word of the
    gloss), each word of a text its own place in the gloss; a word the
    glossary lacks, a name, must stand in the gloss itself. What the run
    fills in is no word of either."""
    glossary = {word.casefold(): [said] if isinstance(said, str) else said
                for word, said in definition.get("glossary", {}).items()}
    faults = []
    for entry in definition["messages"]:
        # What the run fills in stands in the gloss as a word in capitals (N, OPTION).
        english, taken = re.sub(r"\b[A-Z]+\b", " ", entry["english"]).casefold(), set()
        text = CONVERSION.sub(" ", REFERENCE.sub(lambda match: console.get(match.group(1), ""), entry["text"]))
        for word in TEXT_WORD.findall(text):
            said = glossary.get(word.casefold())
            places = sorted(match.start() for gloss in (said or [word])
                            for match in re.finditer(rf"(?<!\w){re.escape(gloss.casefold())}", english))
            free = [place for place in places if place not in taken] if said else places
            if said and free:
                taken.add(free[0])
            elif not free:
                faults.append(f"{entry['name']}: its english \"{entry['english']}\" does not say \"{word}\" "
                              f"({' or '.join(said or [word])})")
    return faults


# The ends of a run that has written nothing yet: the file is as it was.
UNWRITTEN_ENDS = ("at-once", "before-search")


def unwritten_faults(entry):
    """A message whose every end comes before the search names no file state
    but untouched: such a run has written nothing."""
    ends, states = end_states(entry), file_states(entry)
    if ends and all(end in UNWRITTEN_ENDS for end in ends) and set(states) - {"untouched"}:
        return [f"{entry['name']} ends before the search, so leaves the file untouched, not {' or '.join(states)}"]
    return []


def example_text(entry):
    """A message's example in words: "`NAME=VALUE` on C cores says FILL"; ""
    when it has none. scripts/release provoke runs it."""
    example = entry.get("example")
    if not example:
        return ""
    settings = " ".join(f"{name}={value}" for name, value in example["env"].items())
    return f"`{settings}` on {example['cores']} cores says {example['fill']}"


def example_faults(entry):
    """An example is said where {example} stands in the meaning, once, and
    only a message with one has the place; it sets the environment, a number
    of cores and what the message's one conversion says."""
    places = entry["means"].count("{example}")
    example = entry.get("example")
    if not example:
        return [f"{entry['name']}: its meaning places an example it has not"] if places else []
    faults = [] if places == 1 else [f"{entry['name']}: its meaning places its example {places} time(s), not once"]
    if not (isinstance(example.get("env"), dict) and example["env"] and isinstance(example.get("cores"), int)
            and isinstance(example.get("fill"), str)):
        faults.append(f"{entry['name']}: its example needs env (names and values), cores and fill")
    return faults


def meaning(entry, console):
    """A message's meaning: its texts filled in, its file state and its end
    in words, its example in words."""
    means = expand(entry["means"], console, entry["name"])
    for aspect in (FILE, ENDS):
        states = named_states(entry, aspect)

        def state_of(match, aspect=aspect, states=states):
            return aspect.states.get(match.group(1) or (states[0] if states else ""), "")
        means = aspect.place.sub(state_of, means)
    return means.replace("{example}", example_text(entry))


def checked(definition, console, path="the definition"):
    """The definition, refused with status 1 when it leaves a console text
    unexplained, or a message's file state, end or example, or a phrase
    said of the program, is not as placed_faults, example_faults and
    said_faults want them."""
    missing = unexplained_texts(definition, console)
    if missing:
        raise Failure(f"{path} explains no message {', '.join(missing)} of the program's", WRONG)
    faults = [fault for entry in definition["messages"] for fault in
              file_faults(entry) + end_faults(entry) + unwritten_faults(entry) + example_faults(entry)] + \
        said_faults(definition) + language_faults(definition, console) + gloss_faults(definition, console)
    if faults:
        raise Failure(f"{path}: {'; '.join(faults)}", WRONG)
    return definition


def markdown_cell(text):
    return text.replace("|", "\\|")


def message_lines(entry, console):
    """The lines a message is said in: its text, then the lines that follow it."""
    where = entry["name"]
    return [expand(line, console, where) for line in [entry["text"]] + entry.get("then", [])]


# The streams as README's table names them.
README_STREAMS = {"stdout": "output", "stderr": "error", "the other console stream": "the other"}


def readme_messages(definition, console):
    """README's table: each message, what it means and its status."""
    lines = ["| message | on | means | status |", "|---|---|---|---:|"]
    for entry in definition["messages"]:
        said = "<br>".join(f"`{markdown_cell(line)}`" for line in message_lines(entry, console))
        means = meaning(entry, console)
        status = "" if entry["status"] is None else str(entry["status"])
        lines.append(f"| {said} | {README_STREAMS.get(entry['stream'], entry['stream'])} | "
                     f"{markdown_cell(entry['english'])}: {markdown_cell(means)} | {status} |")
    for answer in definition["answers"]:
        shows = expand(answer["shows"], console, answer["request"])
        lines.append(f"| `{markdown_cell(shows)}` | {README_STREAMS.get(answer['stream'], answer['stream'])} | "
                     f"{markdown_cell(answer['cause'])} | {answer['status']} |")
    return lines


def readme_verifier(definition, _console):
    """README's table of the verifier's statuses."""
    lines = ["| status | means |", "|---:|---|"]
    for entry in definition["verifier"]:
        lines.append(f"| {entry['status']} | {markdown_cell(entry['means'])} |")
    return lines


TABLES = {"messages": readme_messages, "verifier-statuses": readme_verifier}


def roff_escape(text):
    """Text that roff prints as it is: backslashes and minus signs escaped,
    and no line that starts as a request."""
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return "\\&" + text if text[:1] in (".", "'") else text


def roff_code(text):
    """Code in bold, its spaces unbreakable, so that a copy is the program's text."""
    return "\\fB" + roff_escape(text).replace(" ", "\\ ") + "\\fR"


def roff_prose(text):
    """Prose with its `code` in bold; a plain hyphen stays a hyphen."""
    parts = CODE.split(text)
    return "".join(roff_code(part) if k % 2 else part.replace("\\", "\\e") for k, part in enumerate(parts))


# The words of a message text that stand for what the program fills in.
PLACEHOLDERS = ("N", "REASON", "OPTION")


def roff_message(text):
    """A message on a line of its own, bold, with a placeholder in italics."""
    pieces = re.split(r"\b(" + "|".join(PLACEHOLDERS) + r")\b", text)
    line = "".join(("\\fI" + piece.lower() + "\\fB") if k % 2 else roff_escape(piece).replace(" ", "\\ ")
                   for k, piece in enumerate(pieces))
    return "\\fB" + line + "\\fR"


def sentence(text):
    return text[:1].upper() + text[1:] + ("" if text.endswith(".") else ".")


def listed(causes):
    """Causes joined as a sentence says them: a, b, or c."""
    if len(causes) <= 2:
        return " or ".join(causes)
    return ", ".join(causes[:-1]) + ", or " + causes[-1]


def program_statuses(definition):
    """Each status of the program, ascending, with the causes that end a run with it."""
    causes = {}
    for entry in definition["messages"] + definition["answers"]:
        if entry["status"] is not None:
            causes.setdefault(entry["status"], []).append(entry["cause"])
    return sorted(causes.items())


def roff_exit_status(definition, _console):
    """prvocisla(1)'s EXIT STATUS: every status with every cause that gives it."""
    lines = []
    for status, causes in program_statuses(definition):
        lines += [".TP", f".B {status}", roff_prose(sentence(listed(causes)))]
    return lines


def verifier_causes(entry):
    """The causes a verifier status's meaning lists, each after ", or "."""
    return entry["means"].split(", or ")


def roff_verifier_exit_status(definition, _console):
    lines = []
    for entry in definition["verifier"]:
        lines += [".TP", f".B {entry['status']}", roff_prose(sentence(entry["means"]))]
    return lines


# The streams as a page's prose names them.
STREAM_WORDS = {"stdout": "standard output", "stderr": "standard error"}


def roff_diagnostics(definition, console):
    """prvocisla(1)'s DIAGNOSTICS: every message that ends a run but the
    complete one's, under the stream it is said on (the streams in the order
    the definition first names them), with its meaning and its status."""
    by_stream = {}
    for entry in definition["messages"]:
        if entry["status"] not in (None, 0):
            by_stream.setdefault(entry["stream"], []).append(entry)
    lines = []
    for stream, entries in by_stream.items():
        lines += [".PP", f"On {STREAM_WORDS.get(stream, stream)}:"]
        for entry in entries:
            means = meaning(entry, console)
            lines += [".PP", ".nf"] + [roff_message(line) for line in message_lines(entry, console)]
            lines += [".fi", ".RS", roff_prose(sentence(f"{entry['english']}: {means} (status {entry['status']})")),
                      ".RE"]
    return lines


def roff_banner_example(definition, _console):
    """The banner's example, as a sentence of prvocisla(1)'s prose."""
    banner = [entry for entry in definition["messages"] if entry["name"] == "BANNER_FORMAT"]
    if not banner or not example_text(banner[0]):
        raise Failure("the definition gives BANNER_FORMAT no example", TROUBLE)
    return [roff_prose(sentence(example_text(banner[0])))]


def roff_help_entry(definition, _console):
    """What the program's pages say of --help under OPTIONS: its answer's
    "page"."""
    answer = [entry for entry in definition["answers"] if entry["request"] == "--help" and entry.get("page")]
    if not answer:
        raise Failure("the definition gives the --help answer no page entry", TROUBLE)
    return [roff_prose(answer[0]["page"])]


def roff_version_entry(definition, console):
    """What prvocisla(1) says of --version under OPTIONS: the line its
    answer shows."""
    answer = [entry for entry in definition["answers"] if entry["request"] == "--version"]
    if not answer:
        raise Failure("the definition gives no --version answer", TROUBLE)
    shows = expand(answer[0]["shows"], console, "--version")
    return [roff_prose(f"Print `{shows}` and exit without touching any file.")]


def roff_verifier_fault(definition, _console):
    """prvocisla-verify(1)'s sentence on how it names a fault: the stream and
    the line of the status that gives one (its "says")."""
    faults = [entry for entry in definition["verifier"] if entry.get("says")]
    if len(faults) != 1 or faults[0].get("stream") not in STREAM_WORDS:
        raise Failure("the definition gives no one verifier status that says a fault on a stream", TROUBLE)
    return [f"It stops at the first fault and names its line on {STREAM_WORDS[faults[0]['stream']]}:",
            ".RS", roff_message(faults[0]["says"]), ".RE"]


def help_rules(help_text):
    """The rules the verifier's --help lists, one an item ("  - ", wrapped
    lines indented under it), each joined into one line."""
    rules = []
    for line in help_text.splitlines():
        if line.startswith("  - "):
            rules.append(line[4:].strip())
        elif line.startswith("    ") and rules:
            rules[-1] += " " + line.strip()
        elif rules:
            break
    return rules


def roff_verifier_rules(help_text):
    """prvocisla-verify(1)'s rules, a bullet each, as its --help gives them."""
    rules = help_rules(help_text)
    if not rules:
        raise Failure("the verifier's --help lists no rules", TROUBLE)
    return [line for rule in rules for line in (".IP \\(bu 2", roff_escape(rule))]


# A rule as the page lists it: a bullet of its own.
RULE_ITEM = re.compile(r"^\.IP \\\(bu", re.MULTILINE)

# The sections made of the verifier's --help, for the page that has them.
HELP_SECTIONS = {"prvocisla-verify": {"@PRVOCISLA_VERIFIER_RULES@": roff_verifier_rules}}

# The sections each page is made with, and the placeholder each fills.
PAGE_SECTIONS = {
    "prvocisla": {"@PRVOCISLA_EXIT_STATUS@": roff_exit_status, "@PRVOCISLA_DIAGNOSTICS@": roff_diagnostics,
                  "@PRVOCISLA_BANNER_EXAMPLE@": roff_banner_example, "@PRVOCISLA_HELP_ENTRY@": roff_help_entry,
                  "@PRVOCISLA_VERSION_ENTRY@": roff_version_entry},
    "prvocisla-verify": {"@PRVOCISLA_EXIT_STATUS@": roff_verifier_exit_status,
                         "@PRVOCISLA_VERIFIER_FAULT@": roff_verifier_fault},
    "prvocisla_small": {"@PRVOCISLA_HELP_ENTRY@": roff_help_entry},
}


# The sections that are a whole entry: the template adds nothing to them
# before its next request (.TP, .PP, .SH).
WHOLE_SECTIONS = ("@PRVOCISLA_VERSION_ENTRY@",)


def fill_page(page, template, definition, console, verifier_help=None):
    """The page's template with its sections made, those of HELP_SECTIONS
    from the verifier's --help; a placeholder that is missing, or left over
    for another page, is refused, and so is a page's --help not given, or
    words of the template's own after a whole entry."""
    for placeholder in WHOLE_SECTIONS:
        if re.search(re.escape(placeholder) + r"\n(?!\.(?:TP|PP|SH)\b)", template):
            raise Failure(f"the template of {page}.1 adds words of its own to {placeholder}, which is a whole entry",
                          TROUBLE)
    made = {placeholder: lambda make=make: make(definition, console) for placeholder, make in PAGE_SECTIONS[page].items()}
    for placeholder, make in HELP_SECTIONS.get(page, {}).items():
        if verifier_help is None:
            raise Failure(f"{page}.1 is made with the verifier's --help (--verifier-help)", TROUBLE)
        if RULE_ITEM.search(template):
            raise Failure(f"the template of {page}.1 lists a rule of its own; the rules are the --help's", TROUBLE)
        made[placeholder] = lambda make=make: make(verifier_help)
    text = template
    for placeholder, lines in made.items():
        if placeholder not in text:
            raise Failure(f"the template of {page}.1 has no {placeholder}", TROUBLE)
        text = text.replace(placeholder, "\n".join(lines()))
    left = [placeholder for sections in (PAGE_SECTIONS, HELP_SECTIONS) for made_here in sections.values()
            for placeholder in made_here if placeholder in text]
    if left:
        raise Failure(f"the template of {page}.1 holds {left[0]}, which is no section of that page", TROUBLE)
    return text


def main(argv):
    parser = Parser(prog="messages", usage="scripts/release messages --facts FILE --messages FILE --page NAME TEMPLATE OUT",
                    description="Writes the manual page NAME.1 from its TEMPLATE into OUT (under a temporary name "
                                "first), its EXIT STATUS and DIAGNOSTICS made from the messages' definition and the "
                                "facts, the verifier's rules from its --help. Status 2 when an input cannot be read "
                                "or the template lacks a section.")
    parser.add_argument("--facts", required=True)
    parser.add_argument("--messages", required=True)
    parser.add_argument("--page", required=True, choices=sorted(PAGE_SECTIONS))
    parser.add_argument("--verifier-help", help="what prvocisla-verify --help printed, for its page's rules")
    parser.add_argument("template")
    parser.add_argument("out")
    options = parser.parse_args(argv)
    console = load_facts(options.facts)["console"]
    definition = checked(load_definition(options.messages), console, options.messages)
    try:
        with open(options.template, encoding="utf-8") as source:
            template = source.read()
    except OSError as error:
        raise unreadable(options.template, error) from error
    verifier_help = None
    if options.verifier_help is not None:
        try:
            with open(options.verifier_help, encoding="utf-8") as source:
                verifier_help = source.read()
        except OSError as error:
            raise unreadable(options.verifier_help, error) from error
    text = fill_page(options.page, template, definition, console, verifier_help)
    partial = options.out + ".partial"
    try:
        with open(partial, "w", encoding="utf-8") as page:
            page.write(text)
        os.replace(partial, options.out)
    except OSError as error:
        raise Failure(f"cannot write {options.out}: {error.strerror}", 1) from error
    return 0


if __name__ == "__main__":
    sys.exit(run_tool("messages", main, sys.argv[1:]))
