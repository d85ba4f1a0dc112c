/* Pronunciation setting and phone editing over the utterance's records.
   Words are pronounced strictly in order so that every word's phones are
   one contiguous run following the previous word's. */
#include "front/pron.h"

#include <stdio.h>
#include <string.h>

#include "front/error.h"
#include "front/xml.h"
#include "voice/voice.h"
#include "zuta/ZUTA_string.h"

// Turns pronunciation text into phone records and lets them be edited until syllables exist,
// keeping the word and phone arrays in step. A word owns no_phones records from its phone index
// on, and each of these names its word in widx, so a change to one side must be made on the other.
// Setting a pronunciation checks status and order, then splits the text into symbols and appends
// them. Insertion and deletion shift the phones and the start indexes of later words, then recount
// the units.
enum { _MAX_LOGGED_SYMBOL = 80 };

// Allowed between the end of parsing and the last word's pronunciation; once the status has moved
// on to ZEVA_SPURT_PRON_END the change is refused.
int ZEVA_spurt_words_set_freq(ZEVA_spurt *s, int widx, int freq)
{
    if (!s)
        return 0;
    if (s->status != ZEVA_SPURT_XML_END && s->status != ZEVA_SPURT_PRON_START) {
        ZEVA_error_log(s->error, "PROSODY: word freq, spurt status error, expects ZEVA_SPURT_XML_END\n");
        return 0;
    }
    if (widx < 0 || widx >= s->no_words) {
        ZEVA_error_log(s->error, "PROSODY: word freq, Word out of bounds\n");
        return 0;
    }
    s->words[widx].freq = freq;
    return 1;
}

/* Phone id of a name: the voice's, or the utterance's own without one. */
static int32_t _phone_id(ZEVA_spurt *s, const char *name, int len, const char *sym, int symlen, bool quiet)
{
    // Without a voice the local dictionary takes in any new name. With one it is only searched,
    // and id 0 stands for a name it lacks.
    if (!s->voice)
        return ZUTA_dict_add_entry(s->pdict, name, len);
    int32_t id = len > 0 ? ZUTA_dict_lookup_word(s->pdict, name, len) : 0;
    if (!id && !quiet) {
        char shown[_MAX_LOGGED_SYMBOL + 1];
        // The symbol is a slice of the pronunciation text, so it is cut to 80 characters and
        // terminated in a local copy for the log.
        int n = symlen < _MAX_LOGGED_SYMBOL ? symlen : _MAX_LOGGED_SYMBOL;
        memcpy(shown, sym, (size_t)n);
        shown[n] = '\0';
        ZEVA_error_log3(s->error, "Unknown Phone:", shown, "\n");
    }
    return id;
}

static void _add_symbol(ZEVA_spurt *s, int w, const char *sym, int len, bool quiet = false)
{
    if (len == 1 && sym[0] == '.') {
        if (s->no_phones > 0)
            s->phones[s->no_phones - 1].sylpos = -1;
        return;
    }
    int stress = 0, nlen = len;
    // One final digit is the stress and is cut off before the lookup: ae1 gives the name ae with
    // stress 1, plain t gives stress 0.
    if (len > 0 && sym[len - 1] >= '0' && sym[len - 1] <= '9') {
        stress = sym[len - 1] - '0';
        nlen--;
    }
    int32_t id = _phone_id(s, sym, nlen, sym, len, quiet);
    ZEVA_spurt_phonerec *p = ZEVA_spurt_add_phone(s);
    if (!p)
        return;
    p->widx = w;
    p->pidx = id;
    p->stress = stress;
    ZEVA_spurt_wordrec *wr = &s->words[w];
    if (wr->no_phones == 0)
        wr->phone = s->no_phones - 1;
    wr->no_phones++;
}

/* A text with no symbol but "." adds no phone, so it counts as empty:
   otherwise it would leave the word without phones and every later word
   refused. */
static bool _has_phone(const char *pron, int len)
{
    int flen = 0;
    for (const char *p = pron; (p = ZUTA_strfield_next(pron, len, p, &flen)) != NULL; p += flen)
        if (!(flen == 1 && p[0] == '.'))
            return true;
    return false;
}

// Appends the phones of one word. A negative len means that pron is a terminated string. Empty
// text still gets the hyphen phone, because the next word's order test needs a predecessor that
// has phones.
int ZEVA_set_pronunciation(ZEVA_spurt *s, int widx, const char *pron, int len, int freq)
{
    if (!s)
        return 0;
    if (s->status != ZEVA_SPURT_XML_END && s->status != ZEVA_SPURT_PRON_START) {
        ZEVA_error_log(s->error, "PRON: spurt status error, expects ZEVA_SPURT_XML_END\n");
        return 0;
    }
    if (widx < 0 || widx >= s->no_words) {
        ZEVA_error_log(s->error, "PRON: Word out of bounds\n");
        return 0;
    }
    ZEVA_spurt_words_set_freq(s, widx, freq);
    bool in_order;
    // Word 0 may start only on an empty phone array, and a later word only right behind its
    // predecessor. If word 0 holds phones 0 to 2, word 1 is accepted while no_phones is 3 and
    // refused once it has a phone of its own.
    if (widx == 0) {
        in_order = s->no_phones == 0;
    } else {
        const ZEVA_spurt_wordrec *prev = &s->words[widx - 1];
        in_order = s->no_phones > 0 && s->no_phones == prev->phone + prev->no_phones && prev->no_phones > 0;
    }
    if (!in_order) {
        ZEVA_error_log(s->error, "PRON: Attempt to alter pronunciation mid word\n");
        return 0;
    }
    // Word 0 opens the stage and the last word closes it. A one-word utterance does both in one
    // call, after which the status test refuses more.
    if (widx == 0)
        s->status = ZEVA_SPURT_PRON_START;
    if (!pron)
        len = 0;
    else if (len < 0)
        len = (int)strlen(pron);
    int result = 1;
    if (len == 0 || pron[0] == '\0' || !_has_phone(pron, len)) {
        /* the stand-in phone is logged as the null pronunciation only */
        _add_symbol(s, widx, ZUTA_HYPHEN, 1, true);
        ZEVA_error_log(s->error, "PRON: Attempt add null pronunciation\n");
        result = 0;
    } else {
        int flen = 0;
        for (const char *p = pron; (p = ZUTA_strfield_next(pron, len, p, &flen)) != NULL; p += flen)
            _add_symbol(s, widx, p, flen);
    }
    if (widx == s->no_words - 1)
        s->status = ZEVA_SPURT_PRON_END;
    return result;
}

// Edits stop once syllables exist, because syllable records hold phone indexes that a shift would
// make stale.
static bool _editable(const ZEVA_spurt *s, int pidx)
{
    return s && pidx >= 0 && pidx < s->no_phones && s->no_syls == 0;
}

// Room is secured before anything moves, so a failed insertion leaves the records unchanged. Phone
// indexes behind the new record go up by one.
int ZEVA_spurt_insert_phone(ZEVA_spurt *s, int pidx, int phone, int stress, int after)
{
    if (!_editable(s, pidx) || !ZEVA_spurt_reserve_phone(s))
        return 0;
    int w = s->phones[pidx].widx;
    int q = after ? pidx + 1 : pidx;
    memmove(&s->phones[q + 1], &s->phones[q], sizeof(ZEVA_spurt_phonerec) * (size_t)(s->no_phones - q));
    ZEVA_spurt_phonerec *p = &s->phones[q];
    memset(p, 0, sizeof *p);
    p->widx = w;
    p->pidx = phone;
    p->stress = stress & 0xff;
    // A break lies behind the phone that carries the mark, so a phone inserted there takes the
    // mark over and stays in the same syllable.
    if (after && s->phones[pidx].sylpos == -1) {
        s->phones[pidx].sylpos = 0;
        p->sylpos = -1;
    }
    // The word's own start index stays, so a phone inserted before its first one becomes the new
    // first; only later words move.
    if (w >= 0 && w < s->no_words) {
        s->words[w].no_phones++;
        for (int k = w + 1; k < s->no_words; k++)
            s->words[k].phone++;
    }
    s->no_phones++;
    ZEVA_spurt_update_units(s);
    return 1;
}

/* The positions of the neighbours' references to tag `tag` once word w,
   which opened or closed it, is gone: the tag must still open and close on
   words that remain, so the writer never meets an end without a start. */
static void _hand_over_tag(ZEVA_spurt *s, int w, int tag, int pos)
{
    int nb = pos == ZEVA_XML_START ? w + 1 : w - 1;
    if (nb < 0 || nb >= s->no_words)
        return;
    ZEVA_spurt_wordrec *n = &s->words[nb];
    for (int k = 0; k < n->no_tagrefs; k++) {
        int i = n->tagref + k;
        if (i < 0 || i >= s->no_tagrefs || s->tagrefs[i].tag != tag)
            continue;
        int32_t &p = s->tagrefs[i].pos;
        // A tag whose two ends now fall on one word becomes START_END: if word 1 opens it and word
        // 2 closes it, removing word 1 leaves both on word 2.
        if (pos == ZEVA_XML_START)
            p = p == ZEVA_XML_WITHIN ? ZEVA_XML_START : p == ZEVA_XML_END ? ZEVA_XML_START_END : p;
        else
            p = p == ZEVA_XML_WITHIN ? ZEVA_XML_END : p == ZEVA_XML_START ? ZEVA_XML_START_END : p;
        return;
    }
}

// Expects the word's only phone to have left the phone array already, which is why later words'
// start indexes drop by one here along with their numbers in widx.
static void _remove_word(ZEVA_spurt *s, int w)
{
    const ZEVA_spurt_wordrec *wr = &s->words[w];
    // Tags are handed over first, while the neighbours can still be found at w - 1 and w + 1.
    for (int k = 0; k < wr->no_tagrefs; k++) {
        int i = wr->tagref + k;
        if (i < 0 || i >= s->no_tagrefs)
            continue;
        int pos = s->tagrefs[i].pos;
        if (pos == ZEVA_XML_START || pos == ZEVA_XML_END)
            _hand_over_tag(s, w, s->tagrefs[i].tag, pos);
    }
    memmove(&s->words[w], &s->words[w + 1], sizeof(ZEVA_spurt_wordrec) * (size_t)(s->no_words - w - 1));
    s->no_words--;
    memset(&s->words[s->no_words], 0, sizeof(ZEVA_spurt_wordrec));
    for (int k = w; k < s->no_words; k++)
        s->words[k].phone--;
    for (int i = 0; i < s->no_phones; i++)
        if (s->phones[i].widx > w)
            s->phones[i].widx--;
}

int ZEVA_spurt_delete_phone(ZEVA_spurt *s, int pidx)
{
    if (!_editable(s, pidx))
        return 0;
    int w = s->phones[pidx].widx;
    memmove(&s->phones[pidx], &s->phones[pidx + 1], sizeof(ZEVA_spurt_phonerec) * (size_t)(s->no_phones - pidx - 1));
    s->no_phones--;
    memset(&s->phones[s->no_phones], 0, sizeof(ZEVA_spurt_phonerec));
    if (w >= 0 && w < s->no_words) {
        // A word with other phones just gets shorter. One that loses its last phone goes too,
        // since an empty word would break the chain of contiguous runs.
        if (s->words[w].no_phones > 1) {
            s->words[w].no_phones--;
            for (int k = w + 1; k < s->no_words; k++)
                s->words[k].phone--;
        } else {
            _remove_word(s, w);
        }
    }
    ZEVA_spurt_update_units(s);
    return 1;
}

/* Debug dump */

static void _print_tag(const ZEVA_spurt *s, int t, const char *fmt, int pos)
{
    if (t < 0 || t >= s->no_tags)
        return;
    const ZEVA_spurt_tagrec *tr = &s->tags[t];
    // A negative pos goes with a format that takes the name alone; otherwise fmt must take the
    // name and an integer.
    if (pos < 0)
        printf(fmt, ZEVA_spurt_tag_name(s, tr->id));
    else
        printf(fmt, ZEVA_spurt_tag_name(s, tr->id), pos);
    for (int k = 0; k < tr->no_attribs; k++) {
        int i = tr->attrib + 2 * k;
        if (i + 1 < s->no_attribs)
            printf("\t\t\t%s=%s\n", ZEVA_spurt_attrib_name(s, s->attribs[i]), ZEVA_spurt_attrib_value(s, s->attribs[i + 1]));
    }
}

void TEMP_print_spurt(const ZEVA_spurt *s)
{
    if (!s)
        return;
    printf("Pause 1 Tags\n");
    // lead_tags and pending_tags both hold a first tagref index followed by a count.
    for (int k = 0; k < s->lead_tags[1]; k++) {
        int r = s->lead_tags[0] + k;
        if (r >= 0 && r < s->no_tagrefs)
            _print_tag(s, s->tagrefs[r].tag, "\t\t%s\n", -1);
    }
    printf("Words:\n");
    for (int w = 0; w < s->no_words; w++) {
        const ZEVA_spurt_wordrec *wr = &s->words[w];
        const char *text = ZEVA_spurt_word(s, w);
        if (*text)
            printf("\t%s %d\n", text, wr->id);
        else
            printf("\tWORD MISSING!");
        int end = wr->phone + wr->no_phones;
        for (int i = wr->phone; i < end && i < s->no_phones; i++)
            printf("%s%d%d/", ZUTA_dict_lookup_index(s->pdict, s->phones[i].pidx), s->phones[i].stress & 0xff,
                   s->phones[i].sylpos);
        printf("\n");
        for (int i = wr->phone; i < end && i < s->no_phones; i++)
            printf("%.3f/", s->phones[i].dur);
        printf("\n");
        for (int i = wr->phone; i < end && i < s->no_phones; i++)
            printf("%f:%f/", s->phones[i].f0h1, s->phones[i].f0h2);
        printf("\n");
        for (int i = wr->phone; i < end && i < s->no_phones; i++)
            printf("%.3f/", s->phones[i].lognrg);
        printf("\n");
        for (int y = wr->syl; y < wr->syl + wr->no_syls && y < s->no_syls; y++) {
            // A negative syllable id belongs to the utterance's own dictionary, any other to the
            // voice's.
            int32_t id = s->syls[y].id;
            const char *name = id < 0 ? ZUTA_dict_lookup_index(s->sdict, id)
                                      : ZUTA_dict_lookup_index(ZEVA_voice_sdict(s->voice), id);
            printf("\t%s%d", name, s->syls[y].stress);
        }
        printf("\n");
        for (int k = 0; k < wr->no_tagrefs; k++) {
            int r = wr->tagref + k;
            if (r >= 0 && r < s->no_tagrefs)
                _print_tag(s, s->tagrefs[r].tag, "\t\t%s %d\n", s->tagrefs[r].pos);
        }
    }
    printf("Pause 2 Tags\n");
    for (int k = 0; k < s->pending_tags[1]; k++) {
        int r = s->pending_tags[0] + k;
        if (r >= 0 && r < s->no_tagrefs)
            _print_tag(s, s->tagrefs[r].tag, "\t\t%s\n", -1);
    }
}
