// The device's sound service as the module entry sees it: attach the calling process
// (given the host's Lua state) and switch on mixing of an audio source. Each call returns
// an integer status, 0 for the plain outcome. This is the project's own stand-in for
// libapp-sound.so.0, not the device's library.
#ifndef DAXSOUND_APP_SOUND_H
#define DAXSOUND_APP_SOUND_H

extern "C" {

// The stand-in returns the decimal value of APP_SOUND_ATTACH_RESULT, else 0.
int app_sound_attach(void *state);
// The stand-in returns the decimal value of APP_SOUND_MIX_RESULT, else 0.
int app_sound_mix_source(int source, int on);

}  // extern "C"

#endif
