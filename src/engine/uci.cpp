#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/io.h"
#include "bstar/run.h"
#include "bstar/slots.h"
#include "engine/engine.h"
#include "engine/input.h"
#include "search/search.h"
#include "tb/tb.h"
#include "tools/bench.h"

// A null token matches no word, so NextToken's result can be passed in unchecked at the end of a
// line.
bool TokenIs(const char* token, const char* word) { return token && strcasecmp(token, word) == 0; }

// Out-of-range numbers are clamped: "4000000000" gives 2147483647. A null token or one without
// leading digits gives 0.
int TokenToInt(const char* token) {
  if (!token) return 0;
  const long v = std::strtol(token, nullptr, 10);
  return v > 2147483647L ? 2147483647 : v < -2147483647L - 1 ? -2147483647 - 1 : int(v);
}

CUci::CUci() {
  lineBuffer[0] = 0;
  tokenBuffer[0] = 0;
  optionName[0] = 0;
}
CUci::~CUci() = default;

// The result points into tokenBuffer, so the next call that finds a token overwrites it; copy a
// word that must last longer.
const char* CUci::NextToken() {
  if (!tokenCursor) tokenCursor = lineBuffer;
  if (restartTokens) {
    restartTokens = 0;
    tokenCursor = lineBuffer;
  }
  // Any run of delimiters separates two tokens, and those before the first one are skipped.
  while (IsDelimiter(*tokenCursor)) ++tokenCursor;
  if (!*tokenCursor) return nullptr;
  int n = 0;
  while (*tokenCursor && !IsDelimiter(*tokenCursor)) {
    if (n < TOKEN_BUFFER - 1) tokenBuffer[n++] = *tokenCursor;  // a longer token is cut
    ++tokenCursor;
  }
  tokenBuffer[n] = 0;
  return tokenBuffer;
}

// Consumes the next word only if it matches; otherwise the cursor and the restart flag go back,
// but tokenBuffer keeps the word just read.
bool CUci::TakeWord(const char* word) {
  const char* saved = tokenCursor;
  const int restart = restartTokens;
  if (TokenIs(NextToken(), word)) return true;
  tokenCursor = saved;
  restartTokens = restart;
  return false;
}

void CUci::NewGame() {
  ResetGame(session.game);
  session.ClearFixedDepth();  // a "go depth" of one game's analysis does not carry into the next game
}

void CUci::HandleLine(const char* line) {
  if (line != lineBuffer) {
    const size_t n = strnlen(line, LINE_BUFFER - 1);
    std::memcpy(lineBuffer, line, n);
    lineBuffer[n] = 0;
  }
  restartTokens = 1;
  for (const char* t = NextToken(); t && *t; t = NextToken()) {
    if (TokenIs(t, "uci")) {
      Print("id name %s\nid author Ovelmar\n", ENGINE_NAME);
      // The defaults are the values the engine starts with: a GUI that sends every option back
      // at its announced default leaves the search as it was.
      Print("option name credit_nps type spin default 2800000 min 0 max 4000000\n");
      Print("option name ufo_eval type check default true\n");
      Print("option name cpus type spin default 1 min 0 max 256\n");
      Print("option name Threads type spin default 1 min 0 max 256\n");
      Print("option name ShowBounds type check default false\n");
      Print("option name Hash type spin default %d min %d max %d\n", DEFAULT_HASH_MB, DEFAULT_HASH_MB, MAX_HASH_MB);
      Print("option name Clear Hash type button\n");
      Print("option name MultiPV type spin default 1 min 1 max 256\n");
      Print("option name Ponder type check default false\n");
      Print("option name Move Overhead type spin default 0 min 0 max 5000\n");
      // The probe credit again, under a range that reaches the values worth playing with (the
      // credit_nps line keeps its historical range).
      Print("option name Probe Credit type spin default 2800000 min 0 max 1000000000\n");
      Print("option name GaviotaTbPath type string default <empty>\n");
      Print("option name GaviotaTbCache type spin default %d min 1 max %d\n", DEFAULT_TB_CACHE_MB, MAX_TB_CACHE_MB);
      Print("option name UCI_Chess960 type check default false\n");
      Print("option name Scale Credit With Threads type check default true\n");
      Print("option name UCI_LimitStrength type check default false\n");
      Print("option name UCI_Elo type spin default %d min %d max %d\n", STRENGTH_FULL_ELO, STRENGTH_MIN_ELO,
            STRENGTH_FULL_ELO);
      Print("uciok\n");
    } else if (TokenIs(t, "quit")) {
      std::fflush(stdout);
      std::_Exit(0);
    } else if (TokenIs(t, "debug")) {
      Debug();
    } else if (TokenIs(t, "isready")) {
      Print("readyok\n");
    } else if (TokenIs(t, "setoption")) {
      searchThread.Finish();
      SetOption();
    } else if (TokenIs(t, "ucinewgame")) {
      searchThread.Finish();
      NewGame();
    } else if (TokenIs(t, "position")) {
      searchThread.Finish();
      Position();
    } else if (TokenIs(t, "go")) {
      searchThread.Finish();
      Go();
    } else if (TokenIs(t, "stop")) {
      searchThread.Stop();
    } else if (TokenIs(t, "bench")) {
      ToolRun running(*input, false, session.signals.stop);  // a "quit" ends it at once, as for the debug tools
      searchThread.Finish();
      RunBench(session);
    } else if (TokenIs(t, "ponderhit")) {
      searchThread.PonderHit();
    } else {
      Print("info string token <%s>\n", t);
    }
  }
}

void CUci::Loop() {
  logEnabled = 0;
  ResetGame(session.game);  // a "go" before any "position" searches the start position
  while (input->NextLine(lineBuffer, LINE_BUFFER)) {
    LogPrint("%s\n", lineBuffer);
    HandleLine(lineBuffer);
  }
}

// Spins until no worker is alive, since main destroys the session that holds the slots right
// afterwards.
void ShutdownWorkers(CSlotManager& slots) {
  slots.QuitAll();
  while (!slots.NoneAlive()) YieldProcessor();
}
