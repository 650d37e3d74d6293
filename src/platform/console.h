// The process's console, as far as the library looks at it.
#pragma once

namespace brel {

// Whether input is waiting on standard input, without waiting or consuming it. A terminal is
// asked with its line editing off, so a key pressed without Enter counts; a pipe or a file
// counts when a read would return data at once.
bool ConsoleInputWaiting();

}  // namespace brel
