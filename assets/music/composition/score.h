#pragma once

#include <vector>

namespace music {

// A pitched event; times in seconds of show time, pitch as a MIDI note number.
struct Note {
  double start;
  double length;
  int pitch;
  float velocity;
  float pan = 0.0f;
};

// An unpitched drum or effect event.
struct Hit {
  double time;
  float velocity;
};

// A noise sweep that rises over its length and stops dead at its end.
struct Sweep {
  double start;
  double length;
  float level;
};

// A rush of air that swells and fades while it travels from one side to the other.
struct Whoosh {
  double start;
  double length;
  float panFrom;
  float panTo;
  float level;
};

// Every event of the piece, by instrument.
struct Score {
  std::vector<Hit> kicks;
  std::vector<Hit> claps;
  std::vector<Hit> snares;
  std::vector<Hit> closedHats;
  std::vector<Hit> openHats;
  std::vector<Hit> crashes;
  std::vector<Hit> impacts;
  std::vector<Sweep> risers;
  std::vector<Whoosh> whooshes;
  std::vector<Note> bass;
  std::vector<Note> pad;
  std::vector<Note> arpeggio;
  std::vector<Note> lead;
  std::vector<Note> bounces;
};

Score composeScore();

}  // namespace music
