#!/usr/bin/env python3
"""The Octave package against the MATLAB edition, on the gateway harness's inputs.

    octave_replay.py --tool GATEWAY_FUZZ_TOOL --octave octave-cli --package ARCHIVE
                     CORPUS_FOLDER_OR_FILE...

`gateway_fuzz_tool octave` decodes each corpus entry as the gateway harness
does (as many output slots as the function fills: armik's Q and err, the
others' one result; no injected fault), calls the MATLAB edition through
the stand-in host, and gives the inputs as an Octave expression with that
answer. The package is installed as the Octave tests install it (scratch
HOME, `pkg install -local`) and each entry is called by name in octave-cli
(armik_core's entries as armik, its M front end over the same core;
armikpath_core's as armikpath, its pages given as reshape(T, 4, 4, N), but
for those whose T or N the front end would never pass: a class, size or
number of inputs the core refuses there) with
as many outputs, in batches; the answer must be the same: the same
message, as "name: message" (armik's messages carry "armik: " in both),
or results of the same class and size whose entries have the same bits,
any NaN equal to any NaN; an error's identifier too. Where armik names a
wrong class or size, which its core cannot see, the message agrees up to
what the input is. armframes_core's entries are called as armframes, its M
front end, which checks q before its core reads it (one input, a real
double vector of six, a row as well, which it gives its core as a column):
only the entries the core answers are compared, and there armframes must
answer with the core's bits or refuse with an armkin:armframes: identifier
(it takes no more rows, columns or inputs than it reads).

Octave has no complex integer arrays: such entries are counted as skipped.
Its char is one byte: a char element is its UTF-16 unit modulo 256 (no
function here reads a char's elements).
"""
import argparse
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "octave"))
from check_octave import install_commands, same_bits  # noqa: E402

BATCH = 1000

HELPERS = r"""1;
function v = num_(bytes, cls, dims)
  b = uint8(bytes);
  if strcmp(cls, 'logical')
    v = reshape(logical(b), dims);
  elseif strcmp(cls, 'char')
    if isempty(b), u = []; else, u = double(typecast(b, 'uint16')); end
    v = reshape(char(mod(u, 256)), dims);
  elseif isempty(b)
    v = zeros(dims, cls);
  else
    v = reshape(typecast(b, cls), dims);
  end
end
function v = cpx_(bytes, cls, dims)
  if isempty(bytes), x = zeros(0, 1, cls); else, x = typecast(uint8(bytes), cls); end
  % complex() last: Octave narrows a complex array with no imaginary part
  % wherever it can, reshape included.
  v = complex(reshape(x(1:2:end), dims), reshape(x(2:2:end), dims));
end
function v = cel_(c, dims)
  if isempty(c), v = cell(dims); else, v = reshape(c, dims); end
end
function v = str_(names, values, dims)
  if isempty(names)
    v = repmat(struct(), dims);
  else
    v = reshape(cell2struct(reshape(values, numel(names), prod(dims)), names, 1), dims);
  end
end
function show_(tag, results)
  printf('%s|ok', tag);
  for k = 1:numel(results)
    R = results{k};
    h = '';
    if isnumeric(R) && isreal(R) && ~issparse(R) && ~isempty(R)
      h = strjoin(cellstr(num2hex(double(R(:)))).', ' ');
    end
    printf('|%s|%s|%s', class(R), strjoin(arrayfun(@num2str, size(R), 'UniformOutput', false), 'x'), h);
  end
  printf('\n');
end
"""


def corpus_files(paths):
    files = []
    for p in paths:
        if os.path.isdir(p):
            files += sorted(os.path.join(p, f) for f in os.listdir(p))
        else:
            files.append(p)
    return files


# armik's refusals whose text only its M front end can write (it names the
# class or size): its core, the MEX file, agrees up to "; ".
FORM_IDENTIFIERS = ("armkin:armik:badClass", "armkin:armik:badSize", "armkin:armikpath:badClass",
                    "armkin:armikpath:badSize")


def octave_function(function):
    """The function Octave calls for a deliverable: an M front end for its
    core (armik for armik_core, armikpath for armikpath_core, armframes for
    armframes_core)."""
    return function[:-len("_core")] if function.endswith("_core") else function


def front_end_never_passes(function, want):
    """Whether armikpath.m never hands its core such a T and N: the core's
    answer is a refusal of their class, size or number."""
    if function != "armikpath_core" or want[0] != "error":
        return False
    return want[2] == "armkin:armikpath:notEnoughInputs" or (
        want[2] in ("armkin:armikpath:badClass", "armkin:armikpath:badSize") and
        want[1].startswith(("armikpath: T ", "armikpath: N ")))


def same_answer(want, got, function):
    if function == "armframes_core" and (want[0] == "error" or (
            got[:1] == ["error"] and got[2:3] and got[2].startswith("armkin:armframes:"))):
        return True  # the front end checks q before its core reads it
    if want[0] == "error":
        name = octave_function(function)
        message = want[1] if want[1].startswith(f"{name}: ") else f"{name}: {want[1]}"
        if want[2] in FORM_IDENTIFIERS and got[:1] == ["error"] and got[2:3] == [want[2]]:
            return got[1].partition("; ")[0] == message.partition("; ")[0]
        return got[:3] == ["error", message, want[2]]
    if len(got) != len(want) or got[0] != "ok":
        return False
    for k in range(1, len(want), 3):  # class, size, bits of each output
        if got[k:k + 2] != want[k:k + 2]:
            return False
        a, b = want[k + 2].split(), got[k + 2].split()
        if len(a) != len(b) or not all(same_bits(x, y) for x, y in zip(a, b)):
            return False
    return True


def replay(args, files, root, env):
    """Failures (one text each) and the number of entries skipped."""
    done = subprocess.run([args.tool, "octave"] + files, capture_output=True, text=True, check=False)
    failures = [f"gateway_fuzz_tool: {line}" for line in done.stderr.splitlines()]
    entries, skipped = [], 0
    for line in done.stdout.splitlines():
        fields = line.split("|", 4)
        if fields[1] == "skip" or front_end_never_passes(fields[1], fields[4].split("|")):
            skipped += 1
        else:
            entries.append((fields[0], fields[1], int(fields[2]), fields[3], fields[4].split("|")))
    script = os.path.join(root, "replay.m")
    with open(script, "w", encoding="utf-8") as f:
        f.write(HELPERS + install_commands(args, root))
        for i, (_, function, outputs, inputs, _) in enumerate(entries):
            results = ", ".join(f"R{k}" for k in range(1, outputs + 1))
            pages = "args = [{reshape(args{1}, 4, 4, args{2})}, args(3:end)]; " if function == "armikpath_core" else ""
            f.write(f"try, args = {inputs}; {pages}catch err, printf('e{i}|input|%s\\n', err.message); end\n"
                    f"try, [{results}] = {octave_function(function)}(args{{:}}); show_('e{i}', {{{results}}}); "
                    f"catch err, printf('e{i}|error|%s|%s\\n', strrep(err.message, \"\\n\", '\\n'), err.identifier); end\n")
    ran = subprocess.run([args.octave, "--no-gui", "--norc", "--no-history", "--quiet", script],
                         capture_output=True, text=True, env=env, check=False, timeout=1800)
    answers = {}
    for line in ran.stdout.splitlines():
        tag, _, rest = line.partition("|")
        answers.setdefault(tag, rest.split("|"))
    if "installed" not in answers:
        failures.append("pkg install or pkg load did not finish")
    if ran.returncode != 0:
        failures.append(f"octave exited with {ran.returncode}: {ran.stderr[-2000:]}")
    for i, (path, function, _, inputs, want) in enumerate(entries):
        got = answers.get(f"e{i}")
        if got is None or not same_answer(want, got, function):
            failures.append(f"{path}: {function}({inputs})\n  MATLAB edition: {'|'.join(want)}\n"
                            f"  Octave:         {'|'.join(got) if got else 'no answer'}")
    return failures, len(entries), skipped


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", required=True)
    parser.add_argument("--octave", required=True)
    parser.add_argument("--package", required=True)
    parser.add_argument("corpus", nargs="+")
    args = parser.parse_args()
    files = corpus_files(args.corpus)
    failures, compared, skipped = [], 0, 0
    with tempfile.TemporaryDirectory(prefix="armkin-fuzz-octave-") as root:
        env = dict(os.environ, HOME=root)
        for start in range(0, len(files), BATCH):
            f, c, s = replay(args, files[start:start + BATCH], root, env)
            failures, compared, skipped = failures + f, compared + c, skipped + s
    for f in failures:
        print(f)
    print(f"octave replay: {compared} entries compared, {skipped} skipped "
          f"(no Octave class, or a T and N armikpath.m never passes), {len(failures)} differences")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
