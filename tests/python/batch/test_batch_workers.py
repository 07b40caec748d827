"""The batch calls give the same results, failures included, whatever the
number of workers."""

import itertools

import brevantis as bv

# Chains, rings, stereo, charges and fragments, with unparseable texts among
# them, combined into a few hundred records so that every worker gets many.
PARTS = ["CCO", "c1ccccc1O", "C[C@H](N)C(=O)O", "F/C=C/Cl", "[NH4+].[Cl-]", "C1CC", "O=C1CCCCC1",
         "c1ccc2ccccc2c1", "CC(C)(C)c1ccncc1", "N#N", "Xx", "C(=O)(O)c1ccc(cc1)S(=O)(=O)N"]
TEXTS = [a + "." + b if i % 3 else a for i, (a, b) in enumerate(itertools.product(PARTS, repeat=2))] * 3


def bits(rows):
    return [None if r is None else r.on_bits() for r in rows]


def test_results_and_failures_do_not_depend_on_the_worker_count():
    generator = bv.MorganFingerprintGenerator()
    seen = {}
    for jobs in (1, 3, 8, 64):
        batch = bv.MoleculeBatch.from_smiles_list(TEXTS, errors="keep", n_jobs=jobs)
        molecules = [m for m in batch.to_list() if m is not None]
        seen[jobs] = (
            batch.valid_mask(),
            [(e.index(), e.message()) for e in batch.errors()],
            batch.to_smiles_list(n_jobs=jobs),
            bits(batch.fingerprint_morgan_list_with_params(bv.MorganFingerprintParams(),
                                                           bv.BatchQueryParams(n_jobs=jobs))),
            bits(generator.fingerprints(molecules, num_threads=jobs)),
        )
    assert 0 < sum(seen[1][0]) < len(TEXTS)
    for jobs, result in seen.items():
        assert result == seen[1], jobs


def test_new_failures_of_a_query_come_in_record_order_whatever_the_worker_count():
    # A start atom past the end fails every molecule of five atoms or fewer,
    # so the failures are scattered over every worker's share.
    batch = bv.MoleculeBatch.from_smiles_list(TEXTS, errors="keep")
    options = bv.MorganFingerprintParams()
    options.from_atoms = [5]
    seen = {}
    for jobs in (1, 3, 8, 64):
        try:
            batch.fingerprint_morgan_list_with_params(options, bv.BatchQueryParams(n_jobs=jobs))
        except bv.BatchValidationError as e:
            seen[jobs] = (str(e), [(r.index(), r.message()) for r in e.errors()])
    indices = [i for i, _ in seen[1][1]]
    assert len(indices) > 10 and indices == sorted(indices)
    for jobs, failure in seen.items():
        assert failure == seen[1], jobs
