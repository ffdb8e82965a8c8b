-- velk-server's PostgreSQL schema, version 5: game tickets; a held score keeps the one its game was played
-- from, a verified row the start its ticket granted, a player the highest stage a verified game of theirs
-- reached. The window around a player gains each row's start (a new result type: dropped, made again).

CREATE TABLE tickets(id TEXT PRIMARY KEY, player BIGINT NOT NULL REFERENCES players(id),
    board TEXT NOT NULL, seed BIGINT NOT NULL, stage INTEGER NOT NULL, balls INTEGER NOT NULL,
    issued_ms BIGINT NOT NULL, state TEXT NOT NULL DEFAULT 'issued'
    CHECK (state IN ('issued', 'held', 'scored')), score BIGINT, replay_hash TEXT,
    verified BOOLEAN NOT NULL DEFAULT FALSE, refused BOOLEAN NOT NULL DEFAULT FALSE, reason TEXT);

ALTER TABLE pending_scores ADD COLUMN ticket TEXT REFERENCES tickets(id);

ALTER TABLE scores ADD COLUMN stage INTEGER NOT NULL DEFAULT 0, ADD COLUMN balls INTEGER NOT NULL DEFAULT 0;

ALTER TABLE players ADD COLUMN reached_stage BIGINT NOT NULL DEFAULT 0;

DROP FUNCTION velk_around(TEXT, TEXT, INT);

-- Players scoring more are counted as in version 4 (RankBucketsOf of StoreSchema.h).
CREATE FUNCTION velk_around(p_token TEXT, p_board TEXT, p_radius INT) RETURNS TABLE(o_me BIGINT, o_me_name
    TEXT, o_hash TEXT, o_total BIGINT, o_player BIGINT, o_name TEXT, o_score BIGINT,
    o_first_rank BIGINT, o_first_place BIGINT, o_verified BOOLEAN, o_stage INTEGER, o_balls INTEGER)
    LANGUAGE plpgsql STABLE
    SET plan_cache_mode = force_generic_plan SET jit = off AS $$
    DECLARE v_me BIGINT; v_name TEXT; v_hash TEXT; v_total BIGINT; v_score BIGINT; v_above BIGINT := 0;
    v_top BIGINT; v_top_id BIGINT; v_ties BIGINT; v_top_ties BIGINT; v_coarse BIGINT; v_fine BIGINT;
    v_fine_end BIGINT; v_fine_top BIGINT; v_ahead BIGINT; v_place BIGINT; v_verified BOOLEAN; v_stage INTEGER;
    v_balls INTEGER; r RECORD;
    BEGIN
    SELECT p.id, p.name, t.hash INTO v_me, v_name, v_hash FROM tokens t JOIN players p ON p.id = t.player
    WHERE t.hash = p_token;
    IF NOT FOUND THEN RETURN; END IF;
    SELECT s.score, s.verified, s.stage, s.balls INTO v_score, v_verified, v_stage, v_balls FROM scores s
    WHERE s.board = p_board
    AND s.player = v_me;
    IF NOT FOUND THEN
    SELECT COALESCE(SUM(b.players), 0)::BIGINT INTO v_total FROM score_buckets b
    WHERE b.board = p_board AND b.level = 1;
    RETURN QUERY SELECT v_me, v_name, v_hash, v_total, NULL::BIGINT, NULL::TEXT, NULL::BIGINT, NULL::BIGINT,
    NULL::BIGINT, NULL::BOOLEAN, NULL::INTEGER, NULL::INTEGER; RETURN; END IF;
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
    above AS (SELECT s.player AS id, s.score AS sc, s.verified AS ok, s.stage AS st, s.balls AS bl FROM scores
        s
    WHERE s.board = p_board
    AND (s.score, s.player) > (v_score, v_me) ORDER BY s.score ASC, s.player ASC LIMIT p_radius),
    below AS (SELECT s.player AS id, s.score AS sc, s.verified AS ok, s.stage AS st, s.balls AS bl FROM scores
        s
    WHERE s.board = p_board
    AND (s.score, s.player) < (v_score, v_me) ORDER BY s.score DESC, s.player DESC LIMIT p_radius),
    win AS (SELECT * FROM above UNION ALL SELECT v_me, v_score, v_verified, v_stage, v_balls
    UNION ALL SELECT * FROM below)
    SELECT v_me, v_name, v_hash, v_total, w.id, (SELECT p.name FROM players p WHERE p.id = w.id), w.sc,
    1 + v_place - v_top_ties, v_place, w.ok, w.st, w.bl FROM win w ORDER BY w.sc DESC, w.id DESC;
    END $$;
