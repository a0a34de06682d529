"""The README's Python session is a real one: it runs as a doctest against the built package."""

from __future__ import annotations

import doctest
import re

from conftest import SOURCE_DIR


def test_the_readme_session_runs_as_shown(monkeypatch):
    readme = (SOURCE_DIR / "README.md").read_text()
    section = readme[readme.index("\n## Python\n"):]
    section = section[: section.index("\n## ", 1)]
    blocks = re.findall(r"```pycon\n(.*?)```", section, re.S)
    assert blocks, "no pycon block in the README's Python section"
    monkeypatch.chdir(SOURCE_DIR)  # the session opens samples/ by a relative path
    parser = doctest.DocTestParser()
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
    for n, block in enumerate(blocks):
        test = parser.get_doctest(block, {}, f"README.md Python block {n}", "README.md", 0)
        runner.run(test)
    results = runner.summarize(verbose=False)
    assert results.failed == 0 and results.attempted > 5
