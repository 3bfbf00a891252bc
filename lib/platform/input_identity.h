// The inputs of a run and the files behind them: each input file is noted when the run opens it
// to read (its device, inode, size and modification time), and the notes are checked again before
// each output is renamed into place and when the run ends. A file that another program changed,
// replaced or cut meanwhile stops the run (exit status 1) with one console line naming it, before
// the output replaces anything, so no output is ever made of two versions of an input. Files the
// run writes itself are not inputs. Outside a run (`begin_input_run` to `end_input_run`, which
// run_main calls around every program's run) nothing is noted or checked.
#pragma once

#include <string>
#include <string_view>

namespace kestrand {

// The run's notes start (empty) and end.
void begin_input_run();
void end_input_run();

// Notes the file open on `fd` for reading, at the Linux path `native`, named `user_path` in
// messages. A file noted earlier in the run whose identity differs now stops the run as `check_inputs`
// does. Nothing is noted outside a run, for a descriptor that does not describe a regular file, or
// for a file the run writes in place (`note_written_in_place`).
void note_input(int fd, const std::string& native, std::string_view user_path);
// Notes an input opened by a reader that holds no descriptor (a stream): the file the user's path
// text `user_path` names now, found by the letter-case rule.
void note_input_file(std::string_view user_path);

// The file at `native` is one the run opens to write in place: it is no input of the run, and any
// note of it goes.
void note_written_in_place(const std::string& native);
// The file at `native` was replaced or removed by the run itself (an output renamed over it, a file
// the run deletes): its note goes; a later read notes the file then there.
void forget_input(const std::string& native);

// Checks every noted input against its file; when one has changed, says so on the console
// ("ERROR: <name> was changed by another program during this run; ...") and throws RunStopped.
void check_inputs();
// Adds a check that `check_inputs` makes too: `lost` gives the name of an input whose cells the run
// lost since it read them (a file image cut short under it), or "" when none. Returns true, to
// initialise a namespace-scope flag beside the state the check reads.
bool register_input_loss_check(std::string (*lost)());

// True once `check_inputs` (or a later read) found a changed input: the run is stopping, and the
// outputs still being written are cancelled, not abandoned, so no older output is removed.
bool inputs_changed();

}  // namespace kestrand
