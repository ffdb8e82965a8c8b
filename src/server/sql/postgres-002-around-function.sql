-- velk-server's PostgreSQL schema, version 2: rank-around-me in one round trip: the token, the player's
-- window, both ranks and the board's total in one statement. STABLE, so every query inside sees the
-- statement's snapshot. The bucket arithmetic is ScoreBucket and BucketTop of StoreSchema.h.

CREATE FUNCTION velk_bucket(score BIGINT, bits INT) RETURNS BIGINT LANGUAGE sql IMMUTABLE STRICT AS $$
    SELECT CASE WHEN score < (1::BIGINT << (bits - 1)) THEN score ELSE
    (((65 - position('1' IN score::BIT(64)::TEXT)) - bits + 1)::BIGINT << (bits - 1)) |
    ((score >> ((65 - position('1' IN score::BIT(64)::TEXT)) - bits)) & ((1::BIGINT << (bits - 1)) - 1))
    END $$;

CREATE FUNCTION velk_bucket_top(bucket BIGINT, bits INT) RETURNS BIGINT LANGUAGE sql IMMUTABLE STRICT AS $$
    SELECT CASE WHEN bucket < (1::BIGINT << (bits - 1)) THEN bucket
    WHEN ((bucket >> (bits - 1)) - 1) + bits >= 63 AND
    ((1::BIGINT << (bits - 1)) | (bucket & ((1::BIGINT << (bits - 1)) - 1))) = (1::BIGINT << bits) - 1
    THEN 9223372036854775807
    ELSE ((((1::BIGINT << (bits - 1)) | (bucket & ((1::BIGINT << (bits - 1)) - 1))) + 1)
    << ((bucket >> (bits - 1))::INT - 1)) - 1 END $$;

-- What a rank adds up below the coarse level: players in the fine buckets above the score inside its coarse
-- one, and the scores above it inside its fine one. plpgsql keeps each query's plan for the session; a SQL
-- function would plan it on every call.
CREATE FUNCTION velk_rank_within(p_board TEXT, p_score BIGINT) RETURNS BIGINT LANGUAGE plpgsql STABLE
    STRICT AS $$
    DECLARE v_fine BIGINT := velk_bucket(p_score, 13);
    v_fine_end BIGINT := velk_bucket(velk_bucket_top(velk_bucket(p_score, 8), 8), 13);
    v_fine_top BIGINT := velk_bucket_top(velk_bucket(p_score, 13), 13);
    BEGIN RETURN
    (SELECT COALESCE(SUM(b.players), 0) FROM score_buckets b WHERE b.board = p_board AND b.level = 2
    AND b.bucket > v_fine AND b.bucket <= v_fine_end)::BIGINT
    + (SELECT COUNT(*) FROM scores s WHERE s.board = p_board AND s.score > p_score AND s.score <= v_fine_top);
    END $$;
