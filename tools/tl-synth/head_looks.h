// Looks a set of photographs can give its heads and frames on top of what
// its kind draws. All are off (or as drawn before) by default, and then no
// draw of the scene changes, so every set keeps its bytes.
#pragma once

namespace tl::synth {

struct HeadLooks {
  // A head drawn on a backplate is labelled with it, as datasets that box
  // the whole head do (washed-out heads always are).
  bool labelBackplates = false;
  // The share of heads, 0 to 1, whose lit lamp glares as an overcast
  // dashcam sees many heads: a narrow near-black housing whose lamps fill
  // its width, unlit ones as dark as the body, the lit one burnt out to a
  // weakly coloured white that blooms past the housing's sides.
  double glare = 0.0;
  // The share of heads, 0 to 1, whose housing runs on past its end lamps,
  // as most real heads do: a cap of 0.15 to 0.6 of a lamp's pitch at each
  // end, so that the lamps sit further in from the box's ends.
  double endCaps = 0.0;
  // The share of heads drawn on a backplate (of heads planned here; washed
  // out ones draw their own).
  double backplates = 0.3;
  // Above 0: each head's label reaches up to this share of its housing's
  // width beyond it on every side (drawn per head from 0), as people who
  // box heads by hand leave room around them.
  double labelSlack = 0.0;
  // The share of photographs, 0 to 1, that the camera exposes for a bright
  // sky: its tone curve crushes the shadows, so dark housings and foliage
  // come out near black and lit lamps more saturated.
  double crushedShadows = 0.0;
};

}  // namespace tl::synth
