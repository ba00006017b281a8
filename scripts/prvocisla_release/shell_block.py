"""shell_block.py: the first shell block (```sh) under a heading of a Markdown
file, one command a line, CR LF read as LF: what README and learning.md tell
a reader to paste. scripts/release shell-block FILE HEADING"""
import sys

from .status import Parser, run_tool, unreadable


def shell_block(text, heading):
    """The lines of the first ```sh block in the section `heading` (up to the
    next "## " heading); none when the section has no such block."""
    lines = [line.rstrip("\r") for line in text.split("\n")]
    if text.endswith("\n"):
        lines.pop()
    inside_section = inside_block = False
    block = []
    for line in lines:
        if not inside_section:
            inside_section = line == heading
        elif inside_block:
            if line.startswith("```"):
                return block
            block.append(line)
        elif line.startswith("## "):
            break
        elif line.startswith("```sh"):
            inside_block = True
    return block


def main(argv):
    parser = Parser(prog="shell-block", usage="scripts/release shell-block FILE HEADING",
                    description="Prints the first ```sh block under the line HEADING (such as \"## Try it\") of "
                                "a Markdown file; nothing when there is none. Status 2 when the file cannot be read.")
    parser.add_argument("file")
    parser.add_argument("heading")
    options = parser.parse_args(argv)
    try:
        with open(options.file, encoding="utf-8", newline="") as markdown:
            text = markdown.read()
    except OSError as error:
        raise unreadable(options.file, error) from error
    for line in shell_block(text, options.heading):
        print(line)
    return 0


if __name__ == "__main__":
    sys.exit(run_tool("shell-block", main, sys.argv[1:]))
