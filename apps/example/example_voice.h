/* The small example voice that quil_say, the end-to-end tests and the
   synthesis benchmark run on. It is built entirely through the voice
   builder: a phone set, a lexicon, letter-to-sound rules, an archiphone,
   feature and cost architectures, tokens cut by feature extraction in build
   mode from generated "recordings", their type statistics and an audio
   store of those recordings, linear or coded (a few harmonics at a
   phone-dependent pitch and spectral shape, so the output is audible and
   deterministic).
   The coverage recordings hold every diphone of the phone set; further
   recordings of random phone strings make the voice as large as asked. */
#ifndef APPS_EXAMPLE_VOICE_H
#define APPS_EXAMPLE_VOICE_H

#include <stddef.h>

#include <string>
#include <vector>

typedef struct ZEVA_voice ZEVA_voice;

struct ExampleVoiceOptions {
    int recordings = 0; /* random recordings beyond the coverage set */
    int srate = 16000;
    int subunits = 0; /* 0 diphones, 2 half-phones */
    bool label_features = false; /* diphones: also p1, p2, p4 for parametric labels */
    int codec = 0; /* ZEVA_CODEC of the audio store */
};

/* The codec named by "linear", "speex-nb", "speex-wb", "speex-uwb" or
   "celt" and the example's rate for it; false for another name. */
bool example_voice_codec(const char *name, int *codec, int *srate);

/* The built-in example mark-up. */
extern const char *const EXAMPLE_MARKUP;

/* A finished voice in memory (building over); NULL with *error set when a
   builder step refused. */
ZEVA_voice *example_voice_build(const ExampleVoiceOptions &opt, std::string *error);
/* Header and data block of a finished voice; empty when it cannot be
   written. */
std::vector<char> example_voice_image(ZEVA_voice *voice);
/* The read-only voice over a copy of the image in a voice data block. */
ZEVA_voice *example_voice_read(const char *bytes, size_t n);
/* Built, written and read back; the image is also handed out when asked. */
ZEVA_voice *example_voice_new(const ExampleVoiceOptions &opt, std::string *error, std::vector<char> *image);
/* The recordings of a voice built with these options, in store order: the
   name of each and the pronunciation of each of its words. */
struct ExampleRecording {
    std::string name;
    std::vector<std::string> prons;
};
std::vector<ExampleRecording> example_voice_recordings(const ExampleVoiceOptions &opt);
/* The phone set: name, classes (manner, then voicing or place), average
   duration (s), two spectral peaks (Hz, 0 for none), gain and pitch
   factor. Phone id k is entry k - 1. */
struct ExamplePhone {
    const char *name, *manner, *quality;
    bool voiced;
    float dur, f1, f2, gain, pitch;
};
std::vector<ExamplePhone> example_voice_phones();

/* Random recordings that give a voice at least this many tokens. */
int example_voice_recordings_for(int tokens);

#endif
