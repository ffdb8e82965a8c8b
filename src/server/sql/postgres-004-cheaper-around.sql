-- velk-server's PostgreSQL schema, version 4: the same window for less. What it cost was mostly overhead, not
-- reading: the bucket arithmetic as SQL functions was parsed and planned again in every transaction, so it is
-- plpgsql now; statements were planned afresh on every call, so the window keeps generic plans (the player
-- names are looked up row by row, so no generic plan scans players) and never JIT-compiles (a generic LIMIT
-- looks costly enough to trigger it). The first row's rank comes from the player's own place and the ties
-- ahead of that row (its rank is 1 + players scoring more; its place is those + equal scores ahead of it), so
-- the buckets are summed once, not twice.

CREATE OR REPLACE FUNCTION velk_bucket(score BIGINT, bits INT) RETURNS BIGINT LANGUAGE plpgsql IMMUTABLE
    STRICT AS $$
    DECLARE len INT; half BIGINT := 1::BIGINT << (bits - 1);
    BEGIN
    IF score < half THEN RETURN score; END IF;
    len := 65 - position('1' IN score::BIT(64)::TEXT);
    RETURN ((len - bits + 1)::BIGINT << (bits - 1)) | ((score >> (len - bits)) & (half - 1));
    END $$;

CREATE OR REPLACE FUNCTION velk_bucket_top(bucket BIGINT, bits INT) RETURNS BIGINT LANGUAGE plpgsql
    IMMUTABLE STRICT AS $$
    DECLARE half BIGINT := 1::BIGINT << (bits - 1); top BIGINT; shift INT;
    BEGIN
    IF bucket < half THEN RETURN bucket; END IF;
    shift := (bucket >> (bits - 1))::INT - 1;
    top := half | (bucket & (half - 1));
    IF shift + bits >= 63 AND top = 2 * half - 1 THEN RETURN 9223372036854775807; END IF;
    RETURN ((top + 1) << shift) - 1;
    END $$;

-- In the window, players scoring more are counted as whole coarse buckets above, fine buckets above within
-- its coarse one and scores above within its fine one (RankBucketsOf of StoreSchema.h).
CREATE OR REPLACE FUNCTION velk_around(p_token TEXT, p_board TEXT, p_radius INT) RETURNS TABLE(o_me BIGINT,
    o_me_name TEXT, o_hash TEXT, o_total BIGINT, o_player BIGINT, o_name TEXT, o_score BIGINT,
    o_first_rank BIGINT, o_first_place BIGINT, o_verified BOOLEAN) LANGUAGE plpgsql STABLE
    SET plan_cache_mode = force_generic_plan SET jit = off AS $$
    DECLARE v_me BIGINT; v_name TEXT; v_hash TEXT; v_total BIGINT; v_score BIGINT; v_above BIGINT := 0;
    v_top BIGINT; v_top_id BIGINT; v_ties BIGINT; v_top_ties BIGINT; v_coarse BIGINT; v_fine BIGINT;
    v_fine_end BIGINT; v_fine_top BIGINT; v_ahead BIGINT; v_place BIGINT; v_verified BOOLEAN; r RECORD;
    BEGIN
    SELECT p.id, p.name, t.hash INTO v_me, v_name, v_hash FROM tokens t JOIN players p ON p.id = t.player
    WHERE t.hash = p_token;
    IF NOT FOUND THEN RETURN; END IF;
    SELECT s.score, s.verified INTO v_score, v_verified FROM scores s WHERE s.board = p_board
    AND s.player = v_me;
    IF NOT FOUND THEN
    SELECT COALESCE(SUM(b.players), 0)::BIGINT INTO v_total FROM score_buckets b
    WHERE b.board = p_board AND b.level = 1;
    RETURN QUERY SELECT v_me, v_name, v_hash, v_total, NULL::BIGINT, NULL::TEXT, NULL::BIGINT, NULL::BIGINT,
    NULL::BIGINT, NULL::BOOLEAN; RETURN; END IF;
    v_top := v_score; v_top_id := v_me;
    FOR r IN SELECT s.score AS sc, s.player AS id FROM scores s WHERE s.board = p_board
    AND (s.score, s.player) > (v_score, v_me) ORDER BY s.score ASC, s.player ASC LIMIT p_radius LOOP
    v_above := v_above + 1; v_top := r.sc; v_top_id := r.id; END LOOP;
    v_coarse := velk_bucket(v_score, 8); v_fine := velk_bucket(v_score, 13);
    v_fine_end := velk_bucket(velk_bucket_top(v_coarse, 8), 13); v_fine_top := velk_bucket_top(v_fine, 13);
    SELECT COALESCE(SUM(b.players), 0)::BIGINT,
    COALESCE(SUM(b.players) FILTER (WHERE b.bucket > v_coarse), 0)::BIGINT
    INTO v_total, v_ahead FROM score_buckets b WHERE b.board = p_board AND b.level = 1;
    v_ahead := v_ahead + (SELECT COALESCE(SUM(b.players), 0) FROM score_buckets b WHERE b.board = p_board
    AND b.level = 2 AND b.bucket > v_fine AND b.bucket <= v_fine_end)::BIGINT
    + (SELECT COUNT(*) FROM scores s WHERE s.board = p_board AND s.score > v_score
    AND s.score <= v_fine_top);
    SELECT COUNT(*) INTO v_ties FROM scores s WHERE s.board = p_board AND s.score = v_score AND s.player >
        v_me;
    IF v_above = 0 THEN v_top_ties := v_ties; ELSE
    SELECT COUNT(*) INTO v_top_ties FROM scores s WHERE s.board = p_board AND s.score = v_top
    AND s.player > v_top_id; END IF;
    v_place := v_ahead + v_ties - v_above;
    RETURN QUERY WITH
    above AS (SELECT s.player AS id, s.score AS sc, s.verified AS ok FROM scores s WHERE s.board = p_board
    AND (s.score, s.player) > (v_score, v_me) ORDER BY s.score ASC, s.player ASC LIMIT p_radius),
    below AS (SELECT s.player AS id, s.score AS sc, s.verified AS ok FROM scores s WHERE s.board = p_board
    AND (s.score, s.player) < (v_score, v_me) ORDER BY s.score DESC, s.player DESC LIMIT p_radius),
    win AS (SELECT * FROM above UNION ALL SELECT v_me, v_score, v_verified UNION ALL SELECT * FROM below)
    SELECT v_me, v_name, v_hash, v_total, w.id, (SELECT p.name FROM players p WHERE p.id = w.id), w.sc,
    1 + v_place - v_top_ties, v_place, w.ok FROM win w ORDER BY w.sc DESC, w.id DESC;
    END $$;

DROP FUNCTION IF EXISTS velk_rank_within(TEXT, BIGINT);
