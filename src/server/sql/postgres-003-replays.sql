-- velk-server's PostgreSQL schema, version 3: verified scores, the replay of each player's best, and the
-- scores held for a verifier.

ALTER TABLE scores ADD COLUMN verified BOOLEAN NOT NULL DEFAULT FALSE;

CREATE TABLE replays(board TEXT NOT NULL, player BIGINT NOT NULL REFERENCES players(id),
    score BIGINT NOT NULL, created_ms BIGINT NOT NULL, data BYTEA NOT NULL, PRIMARY KEY(board, player));

CREATE TABLE pending_scores(id BIGSERIAL PRIMARY KEY, board TEXT NOT NULL,
    player BIGINT NOT NULL REFERENCES players(id), score BIGINT NOT NULL, created_ms BIGINT NOT NULL,
    replay BYTEA NOT NULL);

-- The window around a player gains the mark (a development store may hold an older one).
DROP FUNCTION IF EXISTS velk_around(TEXT, TEXT, INT);

-- No row: the token is unknown. One row with o_player NULL: the player has no score. Otherwise the window in
-- board order; o_first_rank and o_first_place are the first row's rank and 0-based place, from which the
-- client ranks the rest (AssignRanks). One pass over the coarse buckets gives the total and the coarse part
-- of both ranks.
CREATE FUNCTION velk_around(p_token TEXT, p_board TEXT, p_radius INT) RETURNS TABLE(o_me BIGINT, o_me_name
    TEXT, o_hash TEXT, o_total BIGINT, o_player BIGINT, o_name TEXT, o_score BIGINT,
    o_first_rank BIGINT, o_first_place BIGINT, o_verified BOOLEAN) LANGUAGE plpgsql STABLE AS $$
    DECLARE v_me BIGINT; v_name TEXT; v_hash TEXT; v_total BIGINT; v_score BIGINT; v_above BIGINT;
    v_top BIGINT; v_ties BIGINT; v_me_bucket BIGINT; v_top_bucket BIGINT; v_me_coarse BIGINT;
    v_top_coarse BIGINT; v_first_rank BIGINT; v_place BIGINT; v_verified BOOLEAN;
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
    SELECT COUNT(*), COALESCE(MAX(a.sc), v_score) INTO v_above, v_top FROM (SELECT s.score AS sc FROM scores s
    WHERE s.board = p_board AND (s.score, s.player) > (v_score, v_me)
    ORDER BY s.score ASC, s.player ASC LIMIT p_radius) a;
    v_me_bucket := velk_bucket(v_score, 8); v_top_bucket := velk_bucket(v_top, 8);
    SELECT COALESCE(SUM(b.players), 0)::BIGINT,
    COALESCE(SUM(b.players) FILTER (WHERE b.bucket > v_me_bucket), 0)::BIGINT,
    COALESCE(SUM(b.players) FILTER (WHERE b.bucket > v_top_bucket), 0)::BIGINT
    INTO v_total, v_me_coarse, v_top_coarse FROM score_buckets b WHERE b.board = p_board AND b.level = 1;
    SELECT COUNT(*) INTO v_ties FROM scores s WHERE s.board = p_board AND s.score = v_score AND s.player >
        v_me;
    v_place := v_me_coarse + velk_rank_within(p_board, v_score) + v_ties - v_above;
    v_first_rank := 1 + v_top_coarse + velk_rank_within(p_board, v_top);
    RETURN QUERY WITH
    above AS (SELECT s.player AS id, s.score AS sc, s.verified AS ok FROM scores s WHERE s.board = p_board
    AND (s.score, s.player) > (v_score, v_me) ORDER BY s.score ASC, s.player ASC LIMIT p_radius),
    below AS (SELECT s.player AS id, s.score AS sc, s.verified AS ok FROM scores s WHERE s.board = p_board
    AND (s.score, s.player) < (v_score, v_me) ORDER BY s.score DESC, s.player DESC LIMIT p_radius),
    win AS (SELECT * FROM above UNION ALL SELECT v_me, v_score, v_verified UNION ALL SELECT * FROM below)
    SELECT v_me, v_name, v_hash, v_total, w.id, p.name, w.sc, v_first_rank, v_place, w.ok
    FROM win w JOIN players p ON p.id = w.id ORDER BY w.sc DESC, w.id DESC;
    END $$;
