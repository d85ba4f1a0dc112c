/* Inspection of parametric voices and utterances: the tree records as
   structure classes, a label's leaves and model, distribution values and
   scores, and the utterance's accessors and output files. */
%{
#include "hts/htsquery.h"
#include "hts/htsspurt_out.h"
using quil::_Node;
using quil::Node;
using quil::_Question;
using quil::Question;
using quil::_Pattern;
using quil::Pattern;
using quil::_Model;
using quil::Model;
%}

%include <carrays.i>
/* Cluster slots and the per-phone float arrays, read and written from
   Python. */
%array_functions(int32_t, ZEVAPy_ints)
%array_functions(float, ZEVAPy_floats)

/* The tree texts are the voice's, allocated with malloc: a text set from
   Python replaces the old one in kind, and a pattern is never left
   without text. */
%typemap(memberin) char *qName, char *pat {
    const char *src = $input ? $input : "";
    size_t n = strlen(src) + 1;
    char *copy = (char *)malloc(n);
    if (copy) {
        memcpy(copy, src, n);
        free($1);
        $1 = copy;
    }
}

%feature("nodefaultctor", "0") _Pattern;
%feature("nodefaultdtor", "0") _Pattern;
%feature("nodefaultctor", "0") _Question;
%feature("nodefaultdtor", "0") _Question;
%feature("nodefaultctor", "0") _Node;
%feature("nodefaultdtor", "0") _Node;

typedef struct _Pattern {
    char *pat;
    struct _Pattern *next;
} Pattern;

typedef struct _Question {
    char *qName;
    Pattern *phead;
    Pattern *ptail;
    struct _Question *next;
} Question;

/* A record made from Python owns its text (set through the typemap
   above) and nothing else: the records it points to are objects of their
   own, so deleting one never frees another, and a record of the voice is
   never owned by Python. */
%extend _Pattern {
    ~_Pattern() {
        free($self->pat);
        delete $self;
    }
}
%extend _Question {
    ~_Question() {
        free($self->qName);
        delete $self;
    }
}

typedef struct _Node {
    int idx;
    int pdf;
    struct _Node *yes;
    struct _Node *no;
    Question *quest;
} Node;

typedef struct _Model Model;
typedef struct ZEVA_buf ZEVA_buf;
typedef struct ZUTA_array ZUTA_floatarray;

/* Observations for the scores. */
ZUTA_floatarray *ZUTA_floatarray_new(void);
void ZUTA_floatarray_delete(ZUTA_floatarray *a);
int ZUTA_floatarray_sz(const ZUTA_floatarray *a);
float ZUTA_floatarray_idx(const ZUTA_floatarray *a, int i);
int ZUTA_floatarray_add(ZUTA_floatarray *a, float value);

Node *ZEVA_htsvoice_get_rootnode(ZEVA_htsvoice *hv, int type, int state);
int ZEVA_htsvoice_get_pdfidx(ZEVA_htsvoice *hv, Node *node, const char *model);
int ZEVA_htsvoice_get_dur(ZEVA_htsvoice *hv, const char *mname, int len);
float ZEVA_htsvoice_get_lf0(ZEVA_htsvoice *hv, const char *mname, int len, int state);
int ZEVA_htsvoice_get_clusters(ZEVA_htsvoice *hv, const char *mname, int len, int32_t *output);
Model *ZEVA_htsvoice_get_model(ZEVA_htsvoice *hv, const char *mname, int len, ZEVA_buf *buf);
float ZEVA_htsvoice_model_val(ZEVA_htsvoice *hv, Model *m, int param, int mean, int state, int c);
void ZEVA_htsvoice_model_toascii(ZEVA_htsvoice *hv, Model *m, ZEVA_buf *buf);
void ZEVA_htsvoice_model_delete(ZEVA_htsvoice *hv, Model *m);
int ZEVA_htsvoice_getorder(ZEVA_htsvoice *hv, int param);
int ZEVA_htsvoice_get_nopdfs(ZEVA_htsvoice *hv, int param, int state);
float ZEVA_htsvoice_pdfval(ZEVA_htsvoice *hv, int midx, int param, int deriv, int stat, int state, int c);
int ZEVA_htsvoice_set_pdfval(ZEVA_htsvoice *hv, int midx, int param, int deriv, int stat, int state, int c,
                             float val);
int ZEVA_htsvoice_get_htscmcep_n(ZEVA_htsvoice *hv, int state);
float ZEVA_htsvoice_get_htscmcep_dis(ZEVA_htsvoice *hv, int state, int x, int y, int dm);
float ZEVA_htsvoice_blockdis(ZEVA_htsvoice *hv, int midx, int param, int deriv, int state,
                             const ZUTA_floatarray *x);
float ZEVA_htsvoice_pxblock(ZEVA_htsvoice *hv, int midx, int param, int deriv, int state,
                            const ZUTA_floatarray *x);
float ZEVA_htsvoice_px(ZEVA_htsvoice *hv, int midx, int param, int deriv, int state,
                       const ZUTA_floatarray *x, int from, int to);

const char *ZEVA_htsspurt_get_modelname(const ZEVA_htsspurt *spt, int idx);
int ZEVA_htsspurt_set_active(ZEVA_htsspurt *spt);
int ZEVA_htsspurt_set_inactive(ZEVA_htsspurt *spt);
int ZEVA_htsspurt_isactive(const ZEVA_htsspurt *spt);
int ZEVA_htsspurt_getnophones(const ZEVA_htsspurt *spt);
float *ZEVA_htsspurt_getf0h1(ZEVA_htsspurt *spt);
float *ZEVA_htsspurt_getf0h2(ZEVA_htsspurt *spt);
float *ZEVA_htsspurt_getpdur(ZEVA_htsspurt *spt);
float ZEVA_htsspurt_getpduri(const ZEVA_htsspurt *spt, int idx);
int ZEVA_htsspurt_setpdur(ZEVA_htsspurt *spt, int idx, float dur);
void ZEVA_htsspurt_setmergepdur(ZEVA_htsspurt *spt, float merge_pdur);
int ZEVA_htsspurt_getstatesz(const ZEVA_htsspurt *spt, int idx);
int ZEVA_htsspurt_getf0statesz(const ZEVA_htsspurt *spt, int idx);
int ZEVA_htsspurt_logf0sz(const ZEVA_htsspurt *spt);
float ZEVA_htsspurt_getlogf0i(const ZEVA_htsspurt *spt, int idx);
int ZEVA_htsspurt_setlogf0(ZEVA_htsspurt *spt, int idx, float f0);
int ZEVA_htsspurt_getframes(const ZEVA_htsspurt *spt, int param);
int ZEVA_htsspurt_voiced_frame(const ZEVA_htsspurt *spt, int idx);
float ZEVA_htsspurt_gettraj(const ZEVA_htsspurt *spt, int param, int coef, int frame);
int ZEVA_htsspurt_set_params_out(ZEVA_htsspurt *spt, int param, int idx, int c, float val);
int ZEVA_htsspurt_save_output(const ZEVA_htsspurt *spt, const char *dirname, int dirname_length,
                              const char *stem, int stem_length);
int ZEVA_htsspurt_model_trans(const ZEVA_htsspurt *spt, int param, ZEVA_buf *buf, float offset);
