/*
 * Builds the piece by handing one initially empty Score to the composer of every part in turn.
 */
#include "assets/music/composition/score.h"

#include "assets/music/composition/parts.h"

namespace music {

Score composeScore() {
  Score score;
  composeDrums(score);
  composeEffects(score);
  composeBass(score);
  composePad(score);
  composeArpeggio(score);
  composeLead(score);
  composeBounces(score);
  return score;
}

}  // namespace music
