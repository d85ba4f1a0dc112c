/* Parametric voices and utterances: loading, configuration readers, labels,
   parameter generation and the utterance's option record. */
%{
#include "hts/htsvoice.h"
#include "hts/htsspurt.h"
%}

typedef struct ZEVA_htsvoice ZEVA_htsvoice;
typedef struct ZEVA_htsspurt ZEVA_htsspurt;

/* Lives inside its utterance; a record made by Python is Python's. */
%feature("nodefaultctor", "0") _globalP;
%feature("nodefaultdtor", "0") _globalP;
typedef struct _globalP {
    float RHO;
    float ALPHA;
    float F0_STD;
    float F0_MEAN;
    float BETA;
    float UV;
    int32_t LENGTH;
    int32_t XIMERA;
    int32_t algnst;
    int32_t algnph;
    int32_t f0transform;
    float _lambda;
    int32_t srate;
    float framerate;
    int32_t straight_fft;
    int32_t mceptrajtype;
    int32_t aptrajtype;
    int32_t f0trajtype;
} globalP;

ZEVA_htsvoice *ZEVA_htsvoice_new_empty(void);
int ZEVA_htsvoice_load(ZEVA_htsvoice *hv, const char *dirname, int dirname_length);
int ZEVA_htsvoice_load_tpdb(ZEVA_htsvoice *hv, const char *tpdb);
int ZEVA_htsvoice_load_tpdb_dim(ZEVA_htsvoice *hv, const char *tpdb, int mcepdim, int apdim,
                                int lf0dim);
void ZEVA_htsvoice_delete(ZEVA_htsvoice *hv);
int ZEVA_htsvoice_gv(const ZEVA_htsvoice *hv);
int ZEVA_htsvoice_straight_fft(const ZEVA_htsvoice *hv);
int ZEVA_htsvoice_straight(const ZEVA_htsvoice *hv);
int ZEVA_htsvoice_srate(const ZEVA_htsvoice *hv);
int ZEVA_htsvoice_f0transform(const ZEVA_htsvoice *hv);
float ZEVA_htsvoice_f0mean(const ZEVA_htsvoice *hv);
float ZEVA_htsvoice_rho(const ZEVA_htsvoice *hv);
float ZEVA_htsvoice_lambda(const ZEVA_htsvoice *hv);
float ZEVA_htsvoice_alpha(const ZEVA_htsvoice *hv);
const char *ZEVA_htsvoice_fmap(const ZEVA_htsvoice *hv);
globalP *ZEVA_htsvoice_get_params(ZEVA_htsspurt *spt);

ZEVA_htsspurt *ZEVA_htsspurt_new(ZEVA_htsvoice *hv);
void ZEVA_htsspurt_clear(ZEVA_htsspurt *spt);
void ZEVA_htsspurt_delete(ZEVA_htsspurt *spt);
int ZEVA_htsspurt_reset_params_out(ZEVA_htsspurt *spt, int frames);
int ZEVA_htsspurt_set_labels(ZEVA_htsspurt *spt, const char *labs, int len);
int ZEVA_htsspurt_set_labels_file(ZEVA_htsspurt *spt, const char *fname);
int ZEVA_htsspurt_pdf2speech(ZEVA_htsspurt *spt);
int ZEVA_htsspurt_loadavgmodel(ZEVA_htsspurt *spt);
float ZEVA_htsspurt_convlf0(const ZEVA_htsspurt *spt, float lf0);
globalP *ZEVA_htsspurt_params(ZEVA_htsspurt *spt);
const char *ZEVA_htsspurt_error(const ZEVA_htsspurt *spt);
int ZEVA_htsspurt_set_threads(ZEVA_htsspurt *spt, int n);
int ZEVA_htsspurt_getorder(const ZEVA_htsspurt *spt, int param);
