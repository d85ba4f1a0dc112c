/* quil_say: the engine's main job. Builds the example voice (or reads a
   voice image), synthesises the built-in example mark-up (or a mark-up
   file) by unit selection, writes OUT/say.wav with its ".lab", ".wrd" and
   ".mrk" transcriptions and prints a summary.
   Usage: quil_say [--out DIR] [--voice IMAGE] [--recordings N] [--half-phones]
                   [--codec NAME] [--join-method N] [--dump] [--debug] [--write-voice IMAGE]
                   [--parametric] [--write-htsvoice TPDB] [markup-file]
   --recordings and --half-phones shape the example voice (more recordings,
   half-phone units); --codec stores its audio coded (speex-nb at 8000 Hz,
   speex-wb 16000, speex-uwb 32000, celt 22050); --join-method picks how
   units are joined (0 time domain, 1 LPC and 2 LSP domains on speex-nb,
   4 pitch-synchronous tracks), --dump records every fetched source under
   ./dump/ and --debug prints the joins; --write-voice writes its image and
   stops.
   --parametric speaks through the parametric road instead: the example
   voice's front end and label layout, the generated parametric example
   voice and the MLSA vocoder, into OUT/say.wav (samples only);
   --straight does the same with the STRAIGHT vocoder; --write-htsvoice
   writes that parametric voice as a tpdb file and stops. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "apps/example/example_htsvoice.h"
#include "apps/example/example_voice.h"
#include "audio/abuf.h"
#include "audio/audio.h"
#include "audio/waveio.h"
#include "front/spurt.h"
#include "front/synth.h"
#include "hts/htsfeat.h"
#include "hts/htsspurt.h"
#include "hts/htsvoice.h"
#include "hts/synth.h"
#include "voice/lexicon.h"
#include "voice/lts.h"
#include "voice/voice.h"
#include "voice/voice_tdat.h"

static const char *const _TYPE[] = {"phone", "word", "mark", "error"};

static bool _read_file(const char *path, std::string &out)
{
    FILE *f = fopen(path, "rb");
    if (!f)
        return false;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

/* The image goes straight into the block the voice keeps: read once,
   never copied. NULL when it cannot be read or is no voice. */
static ZEVA_voice *_read_voice(const char *path, long *size)
{
    FILE *f = fopen(path, "rb");
    if (!f)
        return nullptr;
    long n = fseek(f, 0, SEEK_END) == 0 ? ftell(f) : -1;
    void *d = n > 0 && n <= INT32_MAX && fseek(f, 0, SEEK_SET) == 0 ? ZEVA_voice_data_new((int32_t)n) : nullptr;
    bool ok = d && fread(d, 1, (size_t)n, f) == (size_t)n;
    fclose(f);
    ZEVA_voice *v = ok ? ZEVA_voice_new_const(d, (int32_t)n) : nullptr;
    if (!v)
        ZEVA_voice_data_delete(d);
    *size = n;
    return v;
}

static bool _write_file(const char *path, const std::vector<char> &bytes)
{
    FILE *f = fopen(path, "wb");
    if (!f)
        return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

static int _usage()
{
    fprintf(stderr, "usage: quil_say [--out DIR] [--voice IMAGE] [--recordings N] [--half-phones] "
                    "[--codec linear|speex-nb|speex-wb|speex-uwb|celt] [--join-method N] [--dump] [--debug] "
                    "[--write-voice IMAGE] [--parametric] [--straight] "
                    "[--write-htsvoice TPDB] [markup-file]\n");
    return 2;
}

static void _summary(const ZEVA_spurt *s, const ZEVA_abuf *ab, int result)
{
    int n = ZEVA_abuf_wav_sz(ab), rate = ZEVA_abuf_wav_srate(ab);
    printf("result: %s\n", result == ZEVA_OK ? "ZEVA_OK" : "ZEVA_ERROR");
    printf("audio: %d samples at %d Hz, %.3f s\n", n, rate, rate > 0 ? (double)n / rate : 0.0);
    printf("words %d, phones %d, transcription entries %d\n", ZEVA_spurt_no_words(s), ZEVA_spurt_no_phones(s),
           ZEVA_abuf_trans_sz(ab));
    /* phone entries other than the pauses follow the utterance's phones */
    printf("  start   end      type  name   target: dur F0 F0 -> chosen unit: dur F0 F0\n");
    int p = 0;
    for (int i = 0; i < ZEVA_abuf_trans_sz(ab); i++) {
        const ZEVA_abuf_trans *t = ZEVA_abuf_get_trans(ab, i);
        int ty = ZEVA_abuf_trans_type(t);
        const char *name = ZEVA_abuf_trans_name(t);
        printf("  %7.3f %7.3f  %-5s %-6s", ZEVA_abuf_trans_start(t), ZEVA_abuf_trans_end(t),
               ty >= 0 && ty <= 3 ? _TYPE[ty] : "?", name);
        if (ty == ZEVA_ABUF_TRANS_PHONE && strcmp(name, "sil") != 0 && p < s->no_phones) {
            const ZEVA_spurt_phonerec *r = &s->phones[p++];
            printf(" %.3f %3.0f %3.0f -> %.3f %3.0f %3.0f", r->dur, r->f0h1, r->f0h2, r->usel_dur, r->usel_f0h1,
                   r->usel_f0h2);
        }
        printf("\n");
    }
    printf("info:\n%s", ZEVA_buf_get(ZEVA_spurt_info(s)));
    const char *err = ZEVA_buf_get(ZEVA_spurt_error(s));
    if (*err)
        printf("errors:\n%s", err);
}

/* The parametric road on the example voice; the exit status as main's. */
static int _parametric(ZEVA_voice *voice, const std::string &markup, const std::string &outdir, bool straight)
{
    std::string error;
    ExampleHtsOptions hopt;
    hopt.srate = ZEVA_audmgr_samplerate(voice);
    ZEVA_htsvoice *hv = example_htsvoice_new(hopt, &error);
    if (!hv || !example_htsmgr_add(voice)) {
        fprintf(stderr, "quil_say: the parametric example voice was not made: %s\n",
                hv ? "label layout" : error.c_str());
        ZEVA_htsvoice_delete(hv);
        return 2;
    }
    ZEVA_voice_set_htsvoice(voice, hv);
    ZEVA_htsspurt *hs = ZEVA_htsspurt_new(hv);
    ZEVA_spurt *spurt = ZEVA_spurt_new(voice);
    ZEVA_spurt_set_htsspurt(spurt, hs);
    ZEVA_lexicon_search *lx = ZEVA_lexicon_search_new();
    ZEVA_lts_search *lts = ZEVA_lts_search_new(0);
    ZEVA_abuf *ab = ZEVA_abuf_new(ZEVA_htsvoice_srate(hv));
    int result = ZEVAHTS_spurt_synth(markup.c_str(), spurt, lx, lts, ab, straight ? 0 : 1);
    int n = ZEVA_abuf_wav_sz(ab), rate = ZEVA_abuf_wav_srate(ab);
    printf("parametric voice: example, %d Hz, mel-cepstrum order %d, %d aperiodicity bands, %s vocoder\n",
           ZEVA_htsvoice_srate(hv), hopt.mcep_order, hopt.bands, straight ? "STRAIGHT" : "MLSA");
    printf("result: %s\n", result == ZEVA_OK ? "ZEVA_OK" : "ZEVA_ERROR");
    printf("audio: %d samples at %d Hz, %.3f s; pauses %.3f s and %.3f s\n", n, rate,
           rate > 0 ? (double)n / rate : 0.0, ZEVA_spurt_pre_pau(spurt), ZEVA_spurt_pst_pau(spurt));
    printf("words %d, phones %d, frames %d\n", ZEVA_spurt_no_words(spurt), ZEVA_spurt_no_phones(spurt),
           hs->nframes);
    printf("labels:\n%s", ZEVA_buf_get(ZEVA_spurt_hts(spurt)));
    const char *err = ZEVA_buf_get(ZEVA_spurt_error(spurt));
    if (*err)
        printf("errors:\n%s", err);
    std::string wav = outdir + "/say.wav";
    int saved = ZEVA_riff_save(ab, wav.c_str());
    if (saved)
        printf("written: %s\n", wav.c_str());
    else
        fprintf(stderr, "\nquil_say: cannot write %s\n", wav.c_str());
    ZEVA_abuf_delete(ab);
    ZEVA_lts_search_delete(lts);
    ZEVA_lexicon_search_delete(lx);
    ZEVA_spurt_delete(spurt);
    ZEVA_htsspurt_delete(hs);
    ZEVA_voice_delete(voice);
    ZEVA_htsvoice_delete(hv);
    return !saved ? 2 : result == ZEVA_OK ? 0 : 1;
}

int main(int argc, char **argv)
{
    bool parametric = false, straight = false;
    int join_method = 0, dump = 0, debug = 0;
    std::string markup = EXAMPLE_MARKUP, outdir = ".";
    const char *voice_path = nullptr, *write_voice = nullptr;
    ExampleVoiceOptions opt;
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        bool more = i + 1 < argc;
        if (!strcmp(a, "--out") && more) {
            outdir = argv[++i];
        } else if (!strcmp(a, "--voice") && more) {
            voice_path = argv[++i];
        } else if (!strcmp(a, "--write-voice") && more) {
            write_voice = argv[++i];
        } else if (!strcmp(a, "--recordings") && more) {
            opt.recordings = atoi(argv[++i]);
        } else if (!strcmp(a, "--half-phones")) {
            opt.subunits = 2;
        } else if (!strcmp(a, "--write-htsvoice") && more) {
            const char *path = argv[++i];
            if (!example_htsvoice_write_tpdb(ExampleHtsOptions(), path)) {
                fprintf(stderr, "quil_say: cannot write %s\n", path);
                return 2;
            }
            printf("parametric voice: %s\n", path);
            return 0;
        } else if (!strcmp(a, "--straight")) {
            straight = parametric = true;
            opt.label_features = true;
        } else if (!strcmp(a, "--parametric")) {
            parametric = true;
            opt.label_features = true;
        } else if (!strcmp(a, "--join-method") && more) {
            join_method = atoi(argv[++i]);
        } else if (!strcmp(a, "--dump")) {
            dump = 1;
        } else if (!strcmp(a, "--debug")) {
            debug = 1;
        } else if (!strcmp(a, "--codec") && more) {
            if (!example_voice_codec(argv[++i], &opt.codec, &opt.srate))
                return _usage();
        } else if (a[0] == '-' && a[1] == '-') {
            return _usage();
        } else if (!_read_file(a, markup = std::string())) {
            fprintf(stderr, "quil_say: cannot read %s\n", a);
            return 2;
        }
    }

    ZEVA_voice *voice = nullptr;
    std::string error;
    std::vector<char> image;
    if (voice_path) {
        long size = 0;
        if (!(voice = _read_voice(voice_path, &size))) {
            fprintf(stderr, "quil_say: cannot read a voice image from %s\n", voice_path);
            return 2;
        }
        printf("voice: image %s, %ld bytes\n", voice_path, size);
    } else {
        voice = example_voice_new(opt, &error, write_voice ? &image : nullptr);
        if (!voice) {
            fprintf(stderr, "quil_say: the example voice was not built: %s\n", error.c_str());
            return 2;
        }
        printf("voice: example, %d tokens, %d Hz\n", ZEVA_voice_no_tokens(voice), ZEVA_audmgr_samplerate(voice));
        if (write_voice) {
            bool ok = _write_file(write_voice, image);
            ZEVA_voice_delete(voice);
            if (!ok) {
                fprintf(stderr, "quil_say: cannot write %s\n", write_voice);
                return 2;
            }
            printf("voice image: %s, %zu bytes\n", write_voice, image.size());
            return 0;
        }
    }
    printf("mark-up: %s\n", markup.c_str());
    if (parametric) {
        if (voice_path || opt.subunits) {
            fprintf(stderr, "quil_say: --parametric runs on the built diphone example voice\n");
            ZEVA_voice_delete(voice);
            return 2;
        }
        return _parametric(voice, markup, outdir, straight);
    }

    if (ZEVA_dspctrl *ctl = ZEVA_audmgr_dspctrl(voice)) {
        ctl->join_method = join_method;
        ctl->dump = dump;
        ctl->debug = debug;
    }
    ZEVA_spurt *spurt = ZEVA_spurt_new(voice);
    ZEVA_lexicon_search *lx = ZEVA_lexicon_search_new();
    ZEVA_lts_search *lts = ZEVA_lts_search_new(0);
    ZEVA_abuf *ab = ZEVA_abuf_new(ZEVA_audmgr_samplerate(voice));
    int result = ZEVA_spurt_synth(markup.c_str(), spurt, lx, lts, ab);
    _summary(spurt, ab, result);

    std::string wav = outdir + "/say.wav";
    int saved = ZEVA_riff_save_trans(ab, wav.c_str());
    if (saved)
        printf("written: %s and its .lab, .wrd, .mrk\n", wav.c_str());
    else
        fprintf(stderr, "\nquil_say: cannot write %s\n", wav.c_str());

    ZEVA_abuf_delete(ab);
    ZEVA_lts_search_delete(lts);
    ZEVA_lexicon_search_delete(lx);
    ZEVA_spurt_delete(spurt);
    ZEVA_voice_delete(voice);
    return !saved ? 2 : result == ZEVA_OK ? 0 : 1;
}
