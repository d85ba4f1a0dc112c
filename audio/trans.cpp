/* Transcription entries of joined units, bookmarks and the silent output
   of an utterance without phones. Everything is timed from the buffer's
   sample count, never from 0, so utterances appended one after another to
   one buffer keep their own times. */
#include "audio/trans.h"

#include <stdlib.h>
#include <string.h>

#include <string>

#include "front/xml.h"
#include "voice/voice.h"
#include "zuta/dict.h"

namespace {

// Turns joined units and mark-up tags into timed WORD, PHONE and MARK entries. _add_trans and
// _add_hptrans run once a unit's samples are in the buffer: a first join writes the leading pause
// and marks, later joins write phones with a word boundary where a word begins, and a last join
// closes the final word and fills the remaining audio. Both leave pauses and marks to
// ZEVA_add_trans_mark_sil. The entry list is the shared state: a WORD stays open until a later
// call searches back for it and sets its end.
struct _MarkIds {
    int32_t mark, nzaudio, name, offset;
};

/* A name's id in the voice's dictionary, else in the utterance's own: the
   parser gives names the voice does not know local ids. */
int32_t _id(const ZUTA_dict *voice_dict, const ZUTA_dict *local, const char *name)
{
    int32_t len = (int32_t)strlen(name);
    int32_t id = voice_dict ? ZUTA_dict_lookup_word(voice_dict, name, len) : 0;
    // 0 stands for an unknown name, so the local dictionary is asked when the voice lacks the
    // name; a voice id wins when both know it.
    if (!id && local)
        id = ZUTA_dict_lookup_word(local, name, len);
    return id;
}

_MarkIds _mark_ids(const ZEVA_spurt *s)
{
    // Tag names and attribute names have separate dictionaries. A name found in neither voice nor
    // utterance keeps id 0, which the callers test so that it matches no tag.
    const ZUTA_dict *x = ZEVA_voice_xdict(s->voice), *a = ZEVA_voice_adict(s->voice);
    return {_id(x, s->tagdict, ZEVA_XML_BOOKMARK), _id(x, s->tagdict, ZEVA_XML_TAGS_LBL[ZEVA_XML_TAG_NZAUDIO]),
            _id(a, s->attrdict, ZEVA_XML_NAME), _id(a, s->attrdict, ZEVA_XML_OFFSET)};
}

/* Value of the last attribute aid of a tag, NULL when it has none. */
const char *_last_value(const ZEVA_spurt *s, const ZEVA_spurt_tagrec *t, int32_t aid)
{
    const char *v = NULL;
    // Attributes are pairs of name id and value index in one flat array: with t->attrib 10,
    // attribute k = 2 sits at 14 and 15. An aid of 0 skips the loop, and the search goes on after
    // a match so that a repeated attribute gives its last value.
    for (int k = 0; aid && k < t->no_attribs; k++) {
        int i = t->attrib + 2 * k;
        if (i < 0 || i + 1 >= s->no_attribs)
            break;
        if (s->attribs[i] == aid)
            v = ZEVA_spurt_attrib_value(s, s->attribs[i + 1]);
    }
    return v;
}

float _duration(const ZEVA_abuf *ab) { return ab->srate > 0 ? (float)ab->wav_sz / (float)ab->srate : 0.0f; }

void _sil(ZEVA_abuf *ab, float from, float to) { ZEVA_abuf_trans_append(ab, "sil", 3, ZEVA_ABUF_TRANS_PHONE, from, to, 0.0f); }

/* Label of a phone: name cut to 8 bytes ("_" when empty), stress digit or
   blank, syllable position as '0' + position + 1. */
int _phone_label(const ZEVA_spurt *s, int p, char *out)
{
    const ZEVA_spurt_phonerec *r = &s->phones[p];
    const char *name = ZUTA_dict_lookup_index(s->pdict, r->pidx);
    int n = name ? (int)strnlen(name, 8) : 0;
    if (n == 0) {
        out[0] = '_';
        n = 1;
    } else {
        memcpy(out, name, (size_t)n);
    }
    // Only the low byte of stress counts. "ae" with stress 1 and position 0 becomes "ae11",
    // unstressed it is "ae 1". The longest label takes 8 + 2 characters and the NUL, so out needs
    // 11 bytes.
    int stress = r->stress & 0xff;
    out[n++] = stress >= 1 && stress <= 9 ? (char)('0' + stress) : ' ';
    out[n++] = (char)('0' + r->sylpos + 1);
    out[n] = '\0';
    return n;
}

int _word_of(const ZEVA_spurt *s, int p) { return p >= 0 && p < s->no_phones ? s->phones[p].widx : -1; }

bool _word_initial(const ZEVA_spurt *s, int p, int w)
{
    return w >= 0 && w < s->no_words && s->words[w].no_phones > 0 && s->words[w].phone == p;
}

/* Word boundary before phone p at time ts: the previous word ends there
   with its marks, and p's word starts. */
void _word_start(ZEVA_spurt *s, ZEVA_abuf *ab, int p, int w, float ts)
{
    if (!_word_initial(s, p, w))
        return;
    // The old word is closed before the new WORD is appended, because ZEVA_add_word_end takes the
    // latest WORD entry. Word w - 1 is never the utterance's last, so its marks land at ts with no
    // pause and their offsets are ignored.
    if (w > 0) {
        ZEVA_add_word_end(ab, ts);
        ZEVA_add_trans_mark_sil(s, ab, ZEVA_TRANS_AFTER_WORD, w - 1, ts);
    }
    const char *text = ZEVA_spurt_word(s, w);
    // The end of -1 holds until ZEVA_add_word_end replaces it at the next word boundary or the
    // last join.
    ZEVA_abuf_trans_append(ab, text, (int)strlen(text), ZEVA_ABUF_TRANS_WORD, ts, -1.0f, 0.0f);
}

void _phone_entry(ZEVA_spurt *s, ZEVA_abuf *ab, int p, float start, float end, float mid)
{
    char label[16];
    int n = _phone_label(s, p, label);
    ZEVA_abuf_trans_append(ab, label, n, ZEVA_ABUF_TRANS_PHONE, start, end, mid);
}

/* Time at which the unit just written began in the output (before its
   leading zeros): the leading marks of an utterance start there. */
float _unit_origin(const ZEVA_abuf *ab, int srate, const ZEVA_tkctx *cur, int zeros)
{
    return (float)((int64_t)ab->wav_sz - cur->len - zeros) / (float)srate;
}

} // namespace

void ZEVA_add_word_end(ZEVA_abuf *ab, float t)
{
    if (!ab)
        return;
    // Searched from the back because phones and marks follow the WORD entry they belong to.
    for (int i = ab->trans_sz - 1; i >= 0; i--) {
        if (ab->trans[i].type == ZEVA_ABUF_TRANS_WORD) {
            ab->trans[i].end = t;
            return;
        }
    }
}

float _pre_phone_end(const ZEVA_abuf *ab)
{
    if (!ab)
        return 0.0f;
    // Pauses are PHONE entries too, so after a "sil" this gives the end of the pause, which is
    // where the next half-phone entry has to start.
    for (int i = ab->trans_sz - 1; i >= 0; i--)
        if (ab->trans[i].type == ZEVA_ABUF_TRANS_PHONE)
            return ab->trans[i].end;
    return 0.0f;
}

int ZEVA_dump_trans_mark(const ZEVA_spurt *s, int position, int w, char *text, int size)
{
    if (!text || size < 1)
        return 0;
    text[0] = '\0';
    if (!s)
        return 0;
    int first, count;
    bool offsets = true;
    if (position == ZEVA_TRANS_LEADING) {
        first = s->lead_tags[0];
        count = s->lead_tags[1];
    } else if (position == ZEVA_TRANS_TRAILING) {
        first = s->pending_tags[0];
        count = s->pending_tags[1];
    } else {
        if (w < 0 || w >= s->no_words)
            return 0;
        first = s->words[w].tagref;
        count = s->words[w].no_tagrefs;
        // Same rule as in ZEVA_add_trans_mark_sil: offsets count where a pause follows, and inside
        // the utterance there is none.
        offsets = w == s->no_words - 1;
    }
    if (count <= 0 || first < 0 || first + count > s->no_tagrefs)
        return 0;
    _MarkIds ids = _mark_ids(s);
    int n = 0;
    for (int k = first; k < first + count; k++) {
        int tidx = s->tagrefs[k].tag;
        if (tidx < 0 || tidx >= s->no_tags || !ids.mark || s->tags[tidx].id != ids.mark)
            continue;
        const char *name = _last_value(s, &s->tags[tidx], ids.name);
        if (!name)
            continue;
        std::string e = " ";
        e += name;
        const char *off = offsets && ids.offset ? _last_value(s, &s->tags[tidx], ids.offset) : NULL;
        if (off) {
            e += '_';
            e += off;
        }
        // Skips one entry, not the rest: with size 6 and marks "a", "longname" and "b" the text is
        // " a b", as the last needs 2 + 2 + 1 = 5 bytes.
        if (n + (int64_t)e.size() + 1 > size)
            continue;
        memcpy(text + n, e.data(), e.size());
        n += (int)e.size();
        text[n] = '\0';
    }
    return n;
}

void ZEVA_add_trans_mark_sil(ZEVA_spurt *s, ZEVA_abuf *ab, int position, int w, float t)
{
    if (!s || !ab)
        return;
    int first = 0, count = 0;
    float D = 0.0f;
    bool offsets = true;
    if (position == ZEVA_TRANS_LEADING) {
        first = s->lead_tags[0];
        count = s->lead_tags[1];
        D = s->pre_pau;
    } else if (position == ZEVA_TRANS_TRAILING) {
        first = s->pending_tags[0];
        count = s->pending_tags[1];
        // The pause runs from t to the end of the buffer, so its samples must be in place before
        // this call. The leading case takes its length from pre_pau instead and does not depend on
        // that.
        D = _duration(ab) - t;
    } else {
        if (w < 0 || w >= s->no_words)
            return;
        first = s->words[w].tagref;
        count = s->words[w].no_tagrefs;
        bool last = w == s->no_words - 1;
        D = last ? _duration(ab) - t : 0.0f;
        offsets = last;
    }
    /* a time already past the end of the audio leaves no pause to fill;
       marks must not land before t */
    if (!(D > 0.0f))
        D = 0.0f;
    if (count <= 0 || first < 0 || first + count > s->no_tagrefs) {
        if (D > 0.0f)
            _sil(ab, t, t + D);
        return;
    }

    _MarkIds ids = _mark_ids(s);
    // c is the position of the current mark after t and c0 that of the one before. With D 0.5 and
    // offsets 0.2 and 0.1, "sil" fills 0 to 0.2, both marks land at 0.2 since c never falls, and a
    // last "sil" fills 0.2 to 0.5.
    float c = 0.0f, c0 = 0.0f;
    std::string text;
    for (int k = first; k < first + count; k++) {
        int tidx = s->tagrefs[k].tag;
        if (tidx < 0 || tidx >= s->no_tags)
            continue;
        const ZEVA_spurt_tagrec *tag = &s->tags[tidx];
        bool has_text = false;
        float o = 0.0f;
        if (ids.mark && tag->id == ids.mark) {
            const char *name = _last_value(s, tag, ids.name);
            if (name) {
                text = name;
                has_text = true;
            }
            if (ids.offset && offsets) {
                const char *off = _last_value(s, tag, ids.offset);
                if (off)
                    o = strtof(off, NULL);
            }
        } else if (ids.nzaudio && tag->id == ids.nzaudio) {
            // The entry's text is the tag's name followed by each attribute as name:value, with
            // '_' after every part. No offset is read here, so the entry lands where the clock
            // stands.
            text = ZEVA_XML_TAGS_LBL[ZEVA_XML_TAG_NZAUDIO];
            text += '_';
            for (int a = 0; a < tag->no_attribs; a++) {
                int i = tag->attrib + 2 * a;
                if (i < 0 || i + 1 >= s->no_attribs)
                    break;
                text += ZEVA_spurt_attrib_name(s, s->attribs[i]);
                text += ':';
                text += ZEVA_spurt_attrib_value(s, s->attribs[i + 1]);
                text += '_';
            }
            has_text = true;
        }
        if (o > c)
            c = o;
        // An offset beyond the pause is held at its end, so a mark cannot land after the audio the
        // pause covers.
        if (c > D)
            c = D;
        if (c > c0)
            _sil(ab, t + c0, t + c);
        if (has_text)
            ZEVA_abuf_trans_append(ab, text.c_str(), (int)text.size(), ZEVA_ABUF_TRANS_MARK, t + c, t + c, 0.0f);
        c0 = c;
    }
    if (D > c)
        _sil(ab, t + c, t + D);
}

void _add_trans(ZEVA_spurt *s, const ZEVA_audmgr *am, ZEVA_abuf *ab, int u, int zeros, int position, int type,
                const ZEVA_tkctx *prev, const ZEVA_tkctx *cur)
{
    (void)type;
    if (!s || !am || !ab || !prev || !cur || am->srate <= 0)
        return;
    const int srate = am->srate;
    if (position == ZEVA_JOIN_FIRST) {
        ZEVA_add_trans_mark_sil(s, ab, ZEVA_TRANS_LEADING, -1, _unit_origin(ab, srate, cur, zeros));
        return;
    }
    // A diphone join completes the phone that spans it: the second half of prev and the first half
    // of cur make phone u - 1. The first join returned above because it has no left half.
    int p = u - 1;
    int w = _word_of(s, p);
    // tj is the join itself, the phone's mid time. At 16000 Hz with 48000 samples, a unit of 3200
    // and no zeros it is 2.8; h2dur 0.05 and h1dur 0.04 then give a phone from 2.75 to 2.84.
    float tj = (float)((int64_t)ab->wav_sz - cur->len - zeros) / (float)srate;
    float ts = tj - prev->h2dur;
    // The previous phone's end was set from its own unit's h1dur. It is moved to this phone's
    // start so that neighbouring phones neither overlap nor leave a gap.
    if (ab->trans_sz > 0 && ab->trans[ab->trans_sz - 1].type == ZEVA_ABUF_TRANS_PHONE)
        ab->trans[ab->trans_sz - 1].end = ts;
    float e = tj + cur->h1dur;
    if (w >= 0) {
        _word_start(s, ab, p, w, ts);
        _phone_entry(s, ab, p, ts, e, tj);
    }
    // With the last phone written, what is left of the audio after e is the closing pause, filled
    // along with the last word's marks.
    if (position == ZEVA_JOIN_LAST) {
        if (w < 0)
            w = s->no_words - 1;
        ZEVA_add_word_end(ab, e);
        ZEVA_add_trans_mark_sil(s, ab, ZEVA_TRANS_AFTER_WORD, w, e);
    }
}

void _add_hptrans(ZEVA_spurt *s, const ZEVA_audmgr *am, ZEVA_abuf *ab, int u, int zeros, int position, int type,
                  const ZEVA_tkctx *prev, const ZEVA_tkctx *cur)
{
    (void)type;
    (void)prev;
    if (!s || !am || !ab || !cur || am->srate <= 0)
        return;
    const int srate = am->srate;
    if (position == ZEVA_JOIN_FIRST) {
        ZEVA_add_trans_mark_sil(s, ab, ZEVA_TRANS_LEADING, -1, _unit_origin(ab, srate, cur, zeros));
        return;
    }
    // The last call adds no phone: the word ends with the last PHONE entry and the pause takes the
    // samples after it.
    if (position == ZEVA_JOIN_LAST) {
        float e = _pre_phone_end(ab);
        ZEVA_add_word_end(ab, e);
        ZEVA_add_trans_mark_sil(s, ab, ZEVA_TRANS_AFTER_WORD, s->no_words - 1, e);
        return;
    }
    // Sub-unit 0 is passed over; the next one writes the entry for the whole phone, from the end
    // of the previous PHONE entry to the end of the audio, with its own first sample as the mid
    // time.
    if (ZEVA_spurt_sunit_idx(s, u) == 0)
        return;
    int p = ZEVA_spurt_uidx_pidx(s, u);
    int w = _word_of(s, p);
    if (w < 0)
        return;
    float ts = _pre_phone_end(ab);
    _word_start(s, ab, p, w, ts);
    _phone_entry(s, ab, p, ts, (float)ab->wav_sz / (float)srate,
                 (float)((int64_t)ab->wav_sz - cur->len) / (float)srate);
}

int ZEVA_audmgr_silent_spurt(ZEVA_spurt *s, ZEVA_abuf *ab)
{
    if (!s || !s->voice || !ab)
        return 0;
    const ZEVA_audmgr *am = ZEVA_voice_audmgr(s->voice);
    if (!am || am->srate <= 0)
        return 0;
    // Done before t0 is read, so that t0 is measured at the new rate.
    if (ab->srate != am->srate) {
        ZEVA_abuf_clear(ab);
        ab->srate = am->srate;
    }
    float t0 = _duration(ab);
    double want = (double)((float)am->srate * (s->pre_pau + s->pst_pau));
    // A length that is negative or would take wav_sz past INT32_MAX gives no samples, and the
    // marks are still written.
    int n = want > 0.0 && want < (double)INT32_MAX - ab->wav_sz ? (int)want : 0;
    ZEVA_add_trans_mark_sil(s, ab, ZEVA_TRANS_LEADING, -1, t0);
    ZEVA_abuf_wav_extend(ab, n);
    // Tests the room itself after the extension, so that zeros are not written past the storage
    // when it did not grow.
    if ((int64_t)ab->wav_mem - ab->wav_sz < n)
        n = 0;
    if (n > 0) {
        memset(ab->wav + ab->wav_sz, 0, sizeof(int16_t) * (size_t)n);
        ab->wav_sz += n;
    }
    // Must follow the added zeros, because the trailing pause is measured to the end of the
    // buffer. From an empty buffer with pauses 0.25 and 0.5 at 16000 Hz, 12000 samples end at 0.75
    // and leave 0.5 for it.
    ZEVA_add_trans_mark_sil(s, ab, ZEVA_TRANS_TRAILING, -1, t0 + s->pre_pau);
    ab->wav_done = ab->wav_sz;
    return 1;
}
