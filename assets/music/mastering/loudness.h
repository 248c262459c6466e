#pragma once

#include "assets/music/dsp/stereo_buffer.h"

namespace music {

// Integrated loudness in LUFS after ITU-R BS.1770: K-weighting, 400 ms blocks with 75 %
// overlap, an absolute gate at -70 LUFS and a relative gate 10 LU below the mean. Returns
// -70 for material that never passes the absolute gate.
double integratedLoudness(const StereoBuffer& audio);

// Peak magnitude between samples too, from four-times oversampling with a windowed-sinc
// interpolator: what a converter would reproduce, usually a little above the sample peak.
double truePeak(const StereoBuffer& audio);

double toDecibels(double linear);
double fromDecibels(double decibels);

}  // namespace music
