// Standard input for the command loop. A reader thread reads the lines and queues them for
// the main thread; while a search runs it answers a lone "isready" (and obeys a lone "quit")
// itself, so these take effect at once even when the main thread waits for the search inside
// another command.
#pragma once

// Copies the next input line (without its line end, at most size - 1 characters, the buffer
// cleared first) into buffer; false at the end of input once every line has been handed out.
bool NextInputLine(char* buffer, int size);
