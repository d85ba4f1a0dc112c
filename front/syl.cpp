/* Syllabification. Consonants between two nuclei go to the second
   syllable as far as they form an onset the voice lists in ODICT, at most
   three of them; an onset that takes in a word's last phone is looked up
   with a "WB" ending, so onsets across word boundaries are valid only
   where the voice says so. */
#include "front/syl.h"

#include <string.h>

#include "front/error.h"
#include "voice/voice.h"
#include "voice/voice_phones.h"
#include "zuta/ZUTA_string.h"

// Turns a pronounced utterance into syllable records, using a sylpos of -1 on a phone as the mark
// that a syllable ends there. ZEVA_syl_max_onset first has ZEVA_syl_ready check the state, then
// keeps any breaks already marked or has _place_breaks derive them from the distance between
// nuclei. One pass over the phones then opens a record after each break, collects the syllable's
// text for its id and replaces the marks with nucleus, onset or coda codes. Because that pass
// overwrites the marks, the breaks must be complete before it starts.
enum { _TEXT_MAX = 99 };

namespace {
/* Bounded text of at most 99 characters. */
struct _text {
    char buf[_TEXT_MAX + 1];
    int n = 0;
    void clear() { n = 0, buf[0] = '\0'; }
    void add(const char *t)
    {
        while (*t && n < _TEXT_MAX)
            buf[n++] = *t++;
        buf[n] = '\0';
    }
    void chop()
    {
        if (n > 0 && buf[n - 1] == '_')
            buf[--n] = '\0';
    }
};
} // namespace

static bool _syllabic(const ZEVA_voice *v, int32_t pidx)
{
    const ZEVA_voice_phonerec *r = pidx > 0 ? ZEVA_voice_phonerec_get(v, pidx) : NULL;
    return r && r->props[0] != 0;
}

// One-phone words never count as final, so an onset made of such a word alone is looked up without
// the ending.
static bool _word_final(const ZEVA_spurt *s, int i)
{
    int w = s->phones[i].widx;
    if (w < 0 || w >= s->no_words)
        return false;
    const ZEVA_spurt_wordrec *wr = &s->words[w];
    return wr->no_phones > 1 && i == wr->phone + wr->no_phones - 1;
}

/* Phones a .. b-1 form a valid onset. */
static bool _onset(const ZEVA_spurt *s, int a, int b)
{
    if (a >= b)
        return true;
    // Phones s and t give the key "s_t", or "s_t_WB" when either of them ends a longer word.
    _text t;
    t.clear();
    bool wb = false;
    for (int i = a; i < b; i++) {
        t.add(ZUTA_dict_lookup_index(s->pdict, s->phones[i].pidx));
        t.add("_");
        wb = wb || _word_final(s, i);
    }
    if (wb)
        t.add("WB");
    else
        t.chop();
    return ZUTA_dict_lookup_word(ZEVA_voice_odict(s->voice), t.buf, t.n) != 0;
}

// L is the last nucleus, and the break goes on the last phone of its syllable. With nuclei at 5
// and 8, a valid onset 6-7 puts the break on 5, a valid 7 alone on 6, and neither on 7.
static void _place_breaks(ZEVA_spurt *s)
{
    ZEVA_spurt_phonerec *ph = s->phones;
    int L = -1;
    for (int i = 0; i < s->no_phones; i++) {
        if (i > 0 && ph[i - 1].sylpos == -1)
            L = -1;
        if (!_syllabic(s->voice, ph[i].pidx))
            continue;
        if (L >= 0) {
            int d = i - L, after;
            if (d == 1)
                after = L;
            else if (d == 2)
                after = _onset(s, i - 1, i) ? L : i - 1;
            else if (d == 3)
                after = _onset(s, i - 2, i) ? L : _onset(s, i - 1, i) ? i - 2 : i - 1;
            else
                after = _onset(s, i - 3, i) ? i - 4 : _onset(s, i - 2, i) ? i - 3 : _onset(s, i - 1, i) ? i - 2 : i - 1;
            ph[after].sylpos = -1;
        }
        L = i;
    }
}

// Only a building voice gains new entries; otherwise an unlisted syllable goes to the utterance's
// own dictionary, whose ids are negative.
static int32_t _syl_id(ZEVA_spurt *s, const _text &t)
{
    ZUTA_dict *sd = ZEVA_voice_sdict(s->voice);
    if (ZEVA_voice_building(s->voice))
        return ZUTA_dict_add_entry(sd, t.buf, t.n);
    int32_t id = ZUTA_dict_lookup_word(sd, t.buf, t.n);
    return id ? id : ZUTA_dict_add_entry(s->sdict, t.buf, t.n);
}

int ZEVA_syl_ready(ZEVA_spurt *s)
{
    if (!s)
        return 0;
    const char *err = NULL;
    if (!s->voice)
        err = "Syl: Cannot syllabify without valid voice\n";
    else if (s->status != ZEVA_SPURT_PRON_END)
        err = "SYL: spurt status error, expects ZEVA_SPURT_PRON_END\n";
    else if (s->no_syls > 0)
        err = "SYL: Syllables already present in spurt\n";
    if (err) {
        ZEVA_spurt_fail(s, err);
        return 0;
    }
    return 1;
}

int ZEVA_syl_max_onset(ZEVA_spurt *s)
{
    if (!ZEVA_syl_ready(s))
        return 0;
    // If adding a record fails later, the status stays here, and ZEVA_syl_ready then refuses
    // another run.
    s->status = ZEVA_SPURT_SYL_START;
    if (s->no_phones == 0) {
        s->status = ZEVA_SPURT_SYL_END;
        return 1;
    }

    // Must be read before the last phone is marked, or breaks would always seem given.
    bool given = false;
    for (int i = 0; i < s->no_phones && !given; i++)
        given = s->phones[i].sylpos == -1;
    /* the last phone always closes a syllable, also after given breaks,
       so that none is left open at the end */
    s->phones[s->no_phones - 1].sylpos = -1;
    if (!given)
        _place_breaks(s);

    _text t;
    int cur = -1;
    // Starting as if after a break makes the first phone open a record and clear the text.
    bool after_nuc = false, prev_brk = true;
    for (int i = 0; i < s->no_phones; i++) {
        ZEVA_spurt_phonerec *p = &s->phones[i];
        // Saved now because sylpos is overwritten below.
        bool brk = p->sylpos == -1;
        if (prev_brk) {
            ZEVA_spurt_sylrec *y = ZEVA_spurt_add_syl(s);
            if (!y)
                return 0;
            y->widx = -1;
            y->phone = i;
            cur = s->no_syls - 1;
            t.clear();
            after_nuc = false;
        }
        // Fetched by index for each phone, since adding a record can move the array.
        ZEVA_spurt_sylrec *y = &s->syls[cur];
        t.add(ZUTA_dict_lookup_index(s->pdict, p->pidx));
        t.add("_");
        p->sidx = cur;
        y->no_phones++;
        // The nucleus decides the word and stress, so a consonant drawn over a word boundary
        // counts with the vowel's word. With several nuclei between given breaks, the last one
        // wins.
        if (_syllabic(s->voice, p->pidx)) {
            p->sylpos = 1;
            y->widx = p->widx;
            y->stress = p->stress & 0xff;
            after_nuc = true;
        } else {
            p->sylpos = after_nuc ? 3 : 2;
        }
        if (brk) {
            t.chop();
            y->id = _syl_id(s, t);
            // Without a nucleus, the syllable falls to the word of its last phone.
            if (y->widx < 0)
                y->widx = p->widx;
            if (y->widx >= 0 && y->widx < s->no_words) {
                ZEVA_spurt_wordrec *w = &s->words[y->widx];
                if (w->no_syls == 0)
                    w->syl = cur;
                w->no_syls++;
            }
        }
        prev_brk = brk;
    }
    s->status = ZEVA_SPURT_SYL_END;
    return 1;
}
